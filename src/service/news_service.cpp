// The news service as both programs run it: its configuration loaded, the listener's events
// routed into the slot table, and the operator's Start, Stop, Restart, port move and Disconnect.
#include "service/news_service.h"

#include <QTimer>

#include "qt/tcp_server.h"
#include "nntp/slots.h"
#include "nntp/connection_events.h"
#include "nntp/session.h"
#include "service/areas_file.h"
#include "service/config_store.h"
#include "core/settings.h"

namespace drav {

namespace {

constexpr int RestartPauseMs = 1000;

}  // namespace

NewsService::NewsService(SettingsLocation settingsLocation, QObject* parent)
    : QObject(parent), settingsLocation_(std::move(settingsLocation)), server_(std::make_unique<TcpServer>()) {
  InitSlotTable(slots_);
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
  connect(server, &TcpServer::closed, this, [this](SocketId socket) { PeerClosed(slots_, socket); });
  connect(server, &TcpServer::socketError, this,
          [this](SocketId, int, const QString& text) { emit socketError(text); });
}

NewsService::~NewsService() = default;

void NewsService::ChoosePort() {
  if (portChosen_) return;
  server_->SetPort(QString::fromStdString(Settings().Port));
  portChosen_ = true;
}

void NewsService::LoadConfiguration() {
  const LoadedSettings settings = LoadSettings(settingsLocation_);
  ApplySettings(settings.settings);
  LoadedAreas areas = LoadAreasFile(settings.settings.AreasBbsPath);
  slots_.shared.areas = std::make_shared<const AreaList>(std::move(areas.areas));
  for (const std::string& problem : {settings.problem, areas.problem}) {
    if (!problem.empty()) emit configurationProblem(QString::fromLocal8Bit(problem));
  }
}

const SettingsRecord& NewsService::Settings() const { return slots_.shared.settings; }

void NewsService::ApplySettings(const SettingsRecord& settings) { slots_.shared.settings = settings; }

AreaListSnapshot NewsService::Areas() const { return slots_.shared.areas; }

void NewsService::ServePassedSocket(int descriptor) { server_->ServePassedSocket(descriptor); }

bool NewsService::Start() {
  ++restartTicket_;
  ChoosePort();
  return server_->Open();
}

void NewsService::Stop() {
  ++restartTicket_;
  server_->Close();
  FreeAllSlots(slots_);
}

void NewsService::Restart() {
  Stop();
  ChoosePort();
  LoadConfiguration();
  const std::uint64_t ticket = restartTicket_;
  QTimer::singleShot(RestartPauseMs, this, [this, ticket] {
    if (ticket != restartTicket_) return;
    emit restarted(server_->Open());
  });
}

bool NewsService::MoveToPort(const QString& port) {
  Stop();
  server_->SetPort(port);
  portChosen_ = true;
  return server_->Open();
}

void NewsService::Disconnect(int slotNo) {
  if (slotNo < 1 || slotNo > SlotCount) return;
  CloseSlot(slots_[slotNo - 1], *server_);
}

bool NewsService::Listening() const { return server_->IsListening(); }

QString NewsService::Port() const {
  return portChosen_ ? server_->Port() : QString::fromStdString(Settings().Port);
}

quint16 NewsService::ListeningPort() const { return server_->ListeningPort(); }

QString NewsService::LastError() const { return server_->LastError(); }

SlotTable& NewsService::Slots() { return slots_; }

TcpServer& NewsService::Listener() { return *server_; }

}  // namespace drav
