// dravd: the news service without windows, for headless nodes, with its command line (--help,
// --version, --config FILE, --check), on a socket the service manager passed or on its port,
// and its log on standard error. SIGHUP restarts the service, SIGINT and SIGTERM end it.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>

#include "core/version.h"
#include "msgbase/area_list.h"
#include "service/configuration_check.h"
#include "service/log_line.h"
#include "service/news_service.h"
#include "service/process_limits.h"
#include "service/process_memory.h"
#include "service/socket_activation.h"

namespace {

// The signal handler only writes the signal's number into this pipe; the event loop reads
// it and acts on the one thread.
int signalPipe[2] = {-1, -1};

void NoteSignal(int number) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
  errno = saved;
}

bool CatchSignals() {
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return false;
  fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
  struct sigaction action {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int number : {SIGHUP, SIGINT, SIGTERM}) {
    if (sigaction(number, &action, nullptr) != 0) return false;
  }
  return true;
}

// One line on standard output each time the listener is open, at start and after a restart.
void ReportServing(const drav::NewsService& service) {
  std::printf("dravd: serving %zu areas on port %u\n", service.Areas()->ServedCount(),
              static_cast<unsigned>(service.ListeningPort()));
  std::fflush(stdout);
}

// One line of the log on standard error, time-stamped unless the journal stamps it.
void WriteLogLine(const QString& text, bool toJournal) {
  const QString line = QStringLiteral("dravd: ") + text;
  const QString written = toJournal ? line : drav::StampedLogLine(line, QDateTime::currentDateTime());
  std::fprintf(stderr, "%s\n", written.toLocal8Bit().constData());
  std::fflush(stderr);
}

// Exit statuses of the command line besides 0 (done) and 1 (failed, or problems found).
constexpr int UsageError = 2;

// What the command line asks for.
struct CommandLine {
  bool help = false;
  bool version = false;
  bool check = false;
  drav::SettingsLocation settings;
  QString usage;
  QString error;  // empty when the command line was understood
};

CommandLine ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "The DRAV news server without windows: serves the FidoNet echo areas of areas.bbs to "
      "newsreaders and gates their posts to the mailer's inbound directory."));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Show this help and exit."));
  const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Show the version and exit."));
  const QCommandLineOption config(
      QStringLiteral("config"),
      QStringLiteral("Read the settings from FILE (INI form, group [config]) instead of the "
                     "default store ~/.config/Holmvik/NNTPserver.conf."),
      QStringLiteral("FILE"));
  const QCommandLineOption check(
      QStringLiteral("check"),
      QStringLiteral("Load the settings and areas.bbs, print each area and every problem found, "
                     "and exit: 1 when there is a problem, 0 otherwise. Does not listen."));
  parser.addOptions({help, version, config, check});

  CommandLine line;
  line.usage = parser.helpText();
  if (!parser.parse(arguments)) {
    line.error = parser.errorText();
  } else if (!parser.positionalArguments().isEmpty()) {
    line.error = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first());
  }
  line.help = parser.isSet(help);
  line.version = parser.isSet(version);
  line.check = parser.isSet(check);
  line.settings.file = parser.value(config).toLocal8Bit().toStdString();
  // The service reads its settings store and never writes it: a read-only store serves.
  line.settings.readOnly = true;
  return line;
}

int RunCheck(const drav::SettingsLocation& settings) {
  const drav::ConfigurationReport report = drav::CheckConfiguration(settings);
  for (const std::string& line : drav::ReportLines(report)) std::printf("%s\n", line.c_str());
  return report.problems.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  drav::ReturnLargeBuffersWhenFreed();
  drav::RaiseOpenFileLimit();
  // Taken first, so that the variables are gone whatever the command line asks for.
  const int passedSocket = drav::TakePassedListeningSocket();
  QCoreApplication app(argc, argv);
  const CommandLine commandLine = ParseCommandLine(app.arguments());
  if (!commandLine.error.isEmpty()) {
    std::fprintf(stderr, "dravd: %s\n%s", commandLine.error.toLocal8Bit().constData(),
                 commandLine.usage.toLocal8Bit().constData());
    return UsageError;
  }
  if (commandLine.help) {
    std::printf("%s", commandLine.usage.toLocal8Bit().constData());
    return 0;
  }
  if (commandLine.version) {
    std::printf("dravd %s\n", drav::VersionText);
    return 0;
  }
  if (commandLine.check) return RunCheck(commandLine.settings);
  if (!CatchSignals()) {
    std::perror("dravd: cannot catch signals");
    return 1;
  }
  // A write past the file size limit must fail and be answered (441 for a post), not end
  // the service as SIGXFSZ does by default.
  signal(SIGXFSZ, SIG_IGN);

  drav::NewsService service(commandLine.settings);
  if (passedSocket >= 0) service.ServePassedSocket(passedSocket);
  const bool toJournal = drav::LogGoesToJournal();
  QObject::connect(&service, &drav::NewsService::logLine,
                   [toJournal](const QString& text) { WriteLogLine(text, toJournal); });
  service.LoadConfiguration();
  // A certificate or key that cannot serve stops the start: the log line above says why.
  // After a reload the service goes on without TLS instead.
  if (!service.TlsProblem().empty()) return 1;
  QObject::connect(&service, &drav::NewsService::restarted, [&service](bool listening) {
    if (!listening) {
      QCoreApplication::exit(1);
      return;
    }
    ReportServing(service);
  });

  QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&signalNotifier, &QSocketNotifier::activated, [&service] {
    unsigned char number = 0;
    if (read(signalPipe[0], &number, 1) != 1) return;
    if (number == SIGHUP) {
      service.Restart();
      return;
    }
    service.Stop();
    QCoreApplication::quit();
  });

  if (!service.Start()) return 1;
  ReportServing(service);
  return app.exec();
}
