// The NNTP service core: slot lifecycle, the line reader and reply writer, the command
// dispatcher and the command handlers, driven by the listener's events.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "server/NNServ.h"
#include "server/ServerComponent.h"

namespace drav {

// Slot lifecycle.
void InitSlot(NNServ& slot);
void FreeSlot(NNServ& slot);
void CloseSlot(NNServ& slot, ServerComponent& server);
void GreetPeer(NNServ& slot, ServerComponent& server);
NNServ* SlotForSocket(SlotTable& slots, SocketId socket);
void InitSlotTable(SlotTable& slots);
void FreeAllSlots(SlotTable& slots);

// Events from the listener.
void AcceptConnection(SlotTable& slots, ServerComponent& server, SocketId socket);
void PeerClosed(SlotTable& slots, SocketId socket);
void DataArrived(SlotTable& slots, ServerComponent& server, SocketId socket);

// Reading and writing.
bool ReadLine(NNServ& slot, ServerComponent& server, std::string& line);
bool SendLine(NNServ& slot, ServerComponent& server, const std::string& text);
bool SendReply(NNServ& slot, ServerComponent& server, int code, const std::string& text);
bool SendLines(NNServ& slot, ServerComponent& server, const LineList& lines);
void DispatchCommand(NNServ& slot, ServerComponent& server, SocketId socket);

// Command handlers.
bool CmdList(NNServ& slot, ServerComponent& server, const std::string& line);
bool CmdListNewsgroups(NNServ& slot, ServerComponent& server, const std::string& line);
bool CmdListExtensions(NNServ& slot, ServerComponent& server, const std::string& line);
bool CmdModeReader(NNServ& slot, ServerComponent& server, const std::string& line);
bool CmdNewgroups(NNServ& slot, ServerComponent& server, const std::string& line);
bool CmdGroup(NNServ& slot, ServerComponent& server, const std::string& line);
bool CmdNext(NNServ& slot, ServerComponent& server);
bool CmdArticle(NNServ& slot, ServerComponent& server, const std::string& line);
bool CmdXover(NNServ& slot, ServerComponent& server, const std::string& line);
bool CmdXhdr(NNServ& slot, ServerComponent& server, const std::string& line);

// Shared by the article commands.
std::string PrepareHeadFields(NNServ& slot, char kind, bool searchOrigin, bool useMsgIdWord);
std::string FindOriginAddress(const LineList& text);
std::pair<std::int32_t, std::int32_t> ParseRange(const std::string& text);

}  // namespace drav
