// The news service as both programs run it: its configuration loaded (the TLS files
// included), the listener's events routed into the slot table, and the operator's Start,
// Stop, Restart, port move and Disconnect.
#include "service/news_service.h"

#include <QTimer>

#include "qt/tcp_server.h"
#include "qt/tls_context.h"
#include "nntp/cmd_feed.h"
#include "nntp/slots.h"
#include "nntp/connection_events.h"
#include "nntp/session.h"
#include "service/areas_file.h"
#include "service/config_store.h"
#include "service/configuration_check.h"
#include "service/process_limits.h"
#include "service/setting_values.h"
#include "service/users_file.h"
#include "core/settings.h"

namespace drav {

namespace {

constexpr int RestartPauseMs = 1000;
constexpr int BaseWatchIntervalMs = 2000;

}  // namespace

NewsService::NewsService(SettingsLocation settingsLocation, QObject* parent)
    : QObject(parent), settingsLocation_(std::move(settingsLocation)), server_(std::make_unique<TcpServer>()) {
  InitSlotTable(slots_);
  slots_.shared.log = [this](std::string_view line) { Log(std::string(line)); };
  feeds_ = std::make_unique<OutgoingFeeds>(slots_.shared);
  // What a news server fed in is not offered back to it: the history names the address it
  // came from, and FeedTo names the peer by its host.
  feeds_->SetCameFromPeer([this](const FeedPeer& peer, std::string_view messageId) {
    return FeedHistoryInForce(slots_.shared).CameFrom(messageId, peer.host);
  });
  TcpServer* server = server_.get();
  connect(server, &TcpServer::accepted, this,
          [this](SocketId socket) { AcceptConnection(slots_, *server_, socket); });
  connect(server, &TcpServer::dataArrived, this, [this](SocketId socket) {
    const Session* slot = SlotForSocket(slots_, socket);
    if (slot == nullptr) return;
    const int slotNo = slot->SlotNo;
    DataArrived(slots_, *server_, socket);
    emit slotActive(slotNo);
  });
  connect(server, &TcpServer::inputEnded, this,
          [this](SocketId socket) { InputEnded(slots_, *server_, socket); });
  connect(server, &TcpServer::written, this,
          [this](SocketId socket) { OutputWritten(slots_, *server_, socket); });
  connect(server, &TcpServer::closed, this, [this](SocketId socket) { PeerClosed(slots_, socket); });
  connect(&baseWatchTimer_, &QTimer::timeout, this, [this] {
    for (const std::string& problem : baseWatch_.NewProblems()) Log(problem);
  });
  baseWatchTimer_.start(BaseWatchIntervalMs);
  connect(server, &TcpServer::socketError, this,
          [this](SocketId, int, const QString& text) {
            emit logLine(text);
            emit socketError(text);
          });
}

NewsService::~NewsService() = default;

void NewsService::ChoosePort() {
  if (portChosen_) return;
  server_->SetPort(QString::fromStdString(Settings().Port));
  portChosen_ = true;
}

void NewsService::LoadConfiguration() {
  LoadedSettings settings = LoadSettings(settingsLocation_);
  // At the start a value that cannot be used is a warning; a reload keeps the value in force
  // in its place.
  if (configurationLoaded_) {
    for (const std::string& line : KeepValuesInForce(settings.settings, Settings(), settings.file)) Log(line);
    for (const std::string& line :
         KeepNumbersInForce(settings.settings, Settings(), settings.unusableNumbers, settings.file)) {
      Log(line);
    }
  } else {
    for (const UnusableValue& unusable : UnusableValues(settings.settings)) {
      Log("warning: " + UnusableValueText(unusable, settings.file));
    }
    for (const UnusableValue& unusable : settings.unusableNumbers) {
      Log("warning: " + UnusableValueText(unusable, settings.file) + ": the default stands");
    }
  }
  configurationLoaded_ = true;
  slots_.shared.settings = settings.settings;
  LoadedAreas areas = LoadAreasFile(settings.settings.AreasBbsPath, GroupNamingOf(settings.settings),
                                    NetmailBaseOf(settings.settings));
  std::vector<std::string> baseProblems = AreaLineProblems(settings.settings.AreasBbsPath, areas.fileLines);
  for (std::string& problem : AreaBaseProblems(settings.settings.AreasBbsPath, areas.fileLines)) {
    baseProblems.push_back(std::move(problem));
  }
  for (std::string& problem : NetmailBaseProblems(settings.settings)) baseProblems.push_back(std::move(problem));
  baseWatch_.Watch(settings.settings.AreasBbsPath, areas.fileLines);
  slots_.shared.areas = std::make_shared<const AreaList>(std::move(areas.areas));
  slots_.shared.messageIds.Clear();
  slots_.shared.allMessageIds.Clear();
  slots_.shared.overviews.Clear();
  for (const std::string& problem : {settings.problem, areas.problem}) {
    if (problem.empty()) continue;
    Log(problem);
    emit configurationProblem(QString::fromLocal8Bit(problem));
  }
  for (const std::string& problem : baseProblems) Log(problem);
  CheckOpenFileLimit();
  LoadUsers();
  LoadTls();
  if (Listening()) feeds_->Configure();
}

void NewsService::CheckGroupPrefix() {
  const std::string problem = GroupPrefixProblem(Settings().GroupPrefix);
  if (!problem.empty()) Log("warning: " + problem);
}

void NewsService::CheckOpenFileLimit() {
  const std::string problem = OpenFileLimitProblem(Settings().Slots);
  if (!problem.empty()) Log("warning: " + problem);
}

void NewsService::LoadUsers() {
  LoadedUsers loaded = LoadUsersFile(Settings().UsersFile);
  slots_.shared.users = std::move(loaded.users);
  if (!loaded.problem.empty()) {
    Log(loaded.problem);
    emit configurationProblem(QString::fromLocal8Bit(loaded.problem));
  }
  for (const std::string& warning : loaded.warnings) Log("warning: " + warning);
}

void NewsService::LoadTls() {
  const SettingsRecord& settings = Settings();
  LoadedTls loaded;
  if (!settings.TlsCertificate.empty() && !settings.TlsKey.empty()) {
    loaded = LoadTlsContext(settings.TlsCertificate, settings.TlsKey);
  } else if (!settings.TlsCertificate.empty() || !settings.TlsKey.empty()) {
    Log("warning: TLS is off: it needs both TlsCertificate and TlsKey");
  }
  tlsProblem_ = loaded.problem;
  server_->SetTls(loaded.context);
  slots_.shared.tlsReady = server_->TlsReady();
  if (tlsProblem_.empty()) return;
  Log(tlsProblem_);
  emit configurationProblem(QString::fromLocal8Bit(tlsProblem_));
}

bool NewsService::OpenListener() {
  server_->SetTlsPort(QString::fromStdString(Settings().TlsPort));
  return server_->Open();
}

void NewsService::Log(const std::string& text) { emit logLine(QString::fromLocal8Bit(text)); }

std::string NewsService::ServingText() const {
  const std::string tls = TlsListeningPort() == 0 ? "" : ", TLS port " + std::to_string(TlsListeningPort());
  return "port " + std::to_string(ListeningPort()) + tls + ", " + std::to_string(Areas()->ServedCount()) + " areas";
}

const SettingsRecord& NewsService::Settings() const { return slots_.shared.settings; }

void NewsService::ApplySettings(const SettingsRecord& settings) {
  const bool otherUsersFile = settings.UsersFile != Settings().UsersFile;
  const bool otherTlsFiles =
      settings.TlsCertificate != Settings().TlsCertificate || settings.TlsKey != Settings().TlsKey;
  const bool otherSlots = settings.Slots != Settings().Slots;
  const bool otherFeeds = settings.FeedTo != Settings().FeedTo || settings.FeedScanSeconds != Settings().FeedScanSeconds ||
                          settings.WorkPath != Settings().WorkPath;
  const GroupNaming naming = GroupNamingOf(settings);
  slots_.shared.settings = settings;
  if (otherSlots) CheckOpenFileLimit();
  // Other served names are the same areas under a new snapshot; the kept indexes and
  // overview lines go by tag and base, and stay.
  if (naming != Areas()->Naming()) {
    slots_.shared.areas = std::make_shared<const AreaList>(Areas()->Areas(), naming, Areas()->LookUp());
    CheckGroupPrefix();
  }
  if (otherUsersFile) LoadUsers();
  if (otherTlsFiles) LoadTls();
  if (otherFeeds && Listening()) feeds_->Configure();
}

const std::vector<UserEntry>& NewsService::Users() const { return slots_.shared.users; }

const std::string& NewsService::TlsProblem() const { return tlsProblem_; }

bool NewsService::TlsReady() const { return server_->TlsReady(); }

AreaListSnapshot NewsService::Areas() const { return slots_.shared.areas; }

void NewsService::ServePassedSocket(int descriptor) { server_->ServePassedSocket(descriptor); }

bool NewsService::Start() {
  ++restartTicket_;
  ChoosePort();
  const bool wasListening = Listening();
  const bool open = OpenListener();
  if (open && !wasListening) {
    Log("start: " + ServingText());
    feeds_->Configure();
  }
  return open;
}

void NewsService::Stop() {
  ++restartTicket_;
  if (Listening()) Log("stop: port " + std::to_string(ListeningPort()));
  server_->Close();
  FreeAllSlots(slots_);
  feeds_->Stop();
}

void NewsService::Restart() {
  Stop();
  ChoosePort();
  LoadConfiguration();
  const std::uint64_t ticket = restartTicket_;
  QTimer::singleShot(RestartPauseMs, this, [this, ticket] {
    if (ticket != restartTicket_) return;
    const bool open = OpenListener();
    if (open) {
      Log("restart: " + ServingText());
      feeds_->Configure();
    }
    emit restarted(open);
  });
}

bool NewsService::MoveToPort(const QString& port) {
  Stop();
  server_->SetPort(port);
  portChosen_ = true;
  const bool open = OpenListener();
  if (open) {
    Log("start: " + ServingText());
    feeds_->Configure();
  }
  return open;
}

void NewsService::Disconnect(int slotNo) {
  if (slotNo < 1 || static_cast<std::size_t>(slotNo) > slots_.size()) return;
  CloseSlot(slots_[slotNo - 1], *server_);
}

bool NewsService::Listening() const { return server_->IsListening(); }

QString NewsService::Port() const {
  return portChosen_ ? server_->Port() : QString::fromStdString(Settings().Port);
}

quint16 NewsService::ListeningPort() const { return server_->ListeningPort(); }

quint16 NewsService::TlsListeningPort() const { return server_->TlsListeningPort(); }

QString NewsService::LastError() const { return server_->LastError(); }

SlotTable& NewsService::Slots() { return slots_; }

TcpServer& NewsService::Listener() { return *server_; }

std::vector<FeedStatus> NewsService::FeedStatuses() const { return feeds_->Statuses(); }

}  // namespace drav
