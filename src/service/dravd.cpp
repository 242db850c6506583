// dravd: the news service without windows, for headless nodes. Socket errors and unreadable
// configuration files go to standard error; SIGHUP restarts the service, SIGINT and SIGTERM
// end it.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>

#include "msgbase/area_list.h"
#include "service/news_service.h"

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
  std::printf("dravd: serving %zu areas on port %u\n", service.Areas()->size(),
              static_cast<unsigned>(service.ListeningPort()));
  std::fflush(stdout);
}

void PrintError(const QString& text) {
  std::fprintf(stderr, "dravd: %s\n", text.toLocal8Bit().constData());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (!CatchSignals()) {
    std::perror("dravd: cannot catch signals");
    return 1;
  }
  // A write past the file size limit must fail and be answered (441 for a post), not end
  // the service as SIGXFSZ does by default.
  signal(SIGXFSZ, SIG_IGN);

  drav::NewsService service;
  QObject::connect(&service, &drav::NewsService::socketError, &PrintError);
  QObject::connect(&service, &drav::NewsService::configurationProblem, &PrintError);
  service.LoadConfiguration();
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
