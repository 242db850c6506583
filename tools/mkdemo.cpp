// mkdemo: writes the demo data set, an areas.bbs with JAM and Squish areas in Russian (CP866)
// and English, an empty area and two large areas for benchmarks. Deterministic content.
//
// Command line (stable; the demo script and the benchmarks rely on it):
//   mkdemo DIR [--large N]
// writes into DIR (created when missing; existing files replaced):
//   DIR/areas.bbs          CR LF lines, absolute base paths
//   DIR/jam/rufido         RU.FIDO       JAM, Russian thread with MSGID/REPLY, REPLYADDR
//   DIR/squish/sugeneral   SU.GENERAL    Squish, 40 synthetic Russian/English messages
//   DIR/jam/english        ENGLISH.TUTOR JAM, English
//   DIR/squish/nettalk     NET.TALK      Squish, English thread
//   DIR/jam/empty          EMPTY.AREA    JAM, no messages
//   DIR/jam/bench          BENCH.JAM     JAM, N synthetic messages (default 300)
//   DIR/squish/bench       BENCH.SQUISH  Squish, the same N synthetic messages
// Every message has an origin line, SEEN-BY and PATH. Exit status 0 on success, 1 on a write
// error, 2 on bad arguments.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "tools/fixtures/AreasBbsWriter.h"
#include "tools/fixtures/FixtureFiles.h"
#include "tools/fixtures/FixtureMessage.h"
#include "tools/fixtures/JamWriter.h"
#include "tools/fixtures/SquishWriter.h"
#include "tools/fixtures/ToolArguments.h"
#include "core/files.h"

namespace {

using namespace drav::fixtures;

// A message written in UTF-8 here, stored in CP866.
FixtureMessage Demo(const char* from, const char* to, const char* subject, const char* addr, const char* id,
                    std::uint32_t date, std::vector<const char*> body, const char* origin) {
  FixtureMessage m;
  m.From = Cp866(from);
  m.To = Cp866(to);
  m.Subject = Cp866(subject);
  m.FromAddr = addr;
  m.MsgId = std::string(addr) + " " + id;
  m.Pid = "DRAV-mkdemo 1.0";
  m.Date = date;
  for (const char* line : body) m.Body.push_back(Cp866(line));
  m.Body.push_back("--- DRAV mkdemo");
  m.Origin = Cp866(origin);
  m.SeenBy = {"5020/1 12 9999", "5030/12"};
  m.Path = {"5030/12 5020/1"};
  return m;
}

FixtureMessage ReplyTo(FixtureMessage m, const std::vector<FixtureMessage>& thread, std::uint32_t number) {
  m.ReplyTo = number;
  m.Reply = thread[number - 1].MsgId;
  return m;
}

std::vector<FixtureMessage> RuFido() {
  std::vector<FixtureMessage> t;
  t.push_back(Demo("Иван Петров", "All", "Настройка тоссера под Linux", "2:5020/12", "5f3a0001", 1703062800,
                   {"Привет всем!", "", "Поставил новый тоссер, а почта в эхи не раскладывается.",
                    "Подскажите, где искать ошибку?"},
                   "Москва, станция Фидо (2:5020/12)"));
  t.push_back(ReplyTo(Demo("Сергей Смирнов", "Иван Петров", "Re: Настройка тоссера под Linux", "2:5030/12",
                           "5f3a0002", 1703066400,
                           {"Привет, Иван!", "", " ИП> Подскажите, где искать ошибку?", "",
                            "Проверь areas.bbs: путь к базе и тег эхи должны совпадать.",
                            "Номер узла тоже проверь: № 2:5030/12."},
                           "Север (2:5030/12)"),
                      t, 1));
  FixtureMessage third = ReplyTo(Demo("Иван Петров", "Сергей Смирнов", "Re: Настройка тоссера под Linux",
                                      "2:5020/12", "5f3a0003", 1703070000,
                                      {"Спасибо, Сергей, всё заработало!", "Ёлки-палки, опечатка была в пути."},
                                      "Москва, станция Фидо (2:5020/12)"),
                                 t, 2);
  third.ReplyAddr = "ivan@example.org";
  t.push_back(third);
  t.push_back(Demo("Наталья Соколова", "All", "Правила эхоконференции", "2:5020/1", "5f3a0004", 1703073600,
                   {"Напоминаю правила: пишем по теме, не цитируем целиком.", "Модератор."},
                   "Москва, станция Фидо (2:5020/1)"));
  return t;
}

std::vector<FixtureMessage> English() {
  std::vector<FixtureMessage> t;
  t.push_back(Demo("John Smith", "All", "Welcome to the English tutor echo", "1:234/56", "6a000001", 1703062800,
                   {"Hello everybody,", "", "this echo is for practising English. Be kind to each other."},
                   "Somewhere in the net (1:234/56)"));
  t.push_back(ReplyTo(Demo("Mary Johnson", "John Smith", "Re: Welcome to the English tutor echo", "1:234/57",
                           "6a000002", 1703066400,
                           {" JS> this echo is for practising English.", "", "Thank you, John!",
                            ". This line starts with a dot."},
                           "Quiet corner (1:234/57)"),
                      t, 1));
  return t;
}

std::vector<FixtureMessage> NetTalk() {
  std::vector<FixtureMessage> t;
  t.push_back(Demo("Peter Brown", "All", "Which mailer do you use?", "2:5050/33", "7b000001", 1703062800,
                   {"I am looking for a mailer that runs on a small board.", "Any hints?"},
                   "Saratov node (2:5050/33)"));
  t.push_back(ReplyTo(Demo("Alexander Volkov", "Peter Brown", "Re: Which mailer do you use?", "2:5020/1.7",
                           "7b000002", 1703066400, {"Any mailer that speaks binkp will do."},
                           "Point of no return (2:5020/1.7)"),
                      t, 1));
  FixtureMessage third = ReplyTo(Demo("Peter Brown", "Alexander Volkov", "Re: Which mailer do you use?",
                                      "2:5050/33", "7b000003", 1703070000, {"Thanks, I will try that."},
                                      "Saratov node (2:5050/33)"),
                                 t, 2);
  third.RfcReplyTo = "peter@example.net";
  t.push_back(third);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* usage = "usage: mkdemo DIR [--large N]\n";
  if (const auto status = HelpOrUnknownOption(argc, argv, usage, {"--large"})) return *status;
  if (argc < 2) {
    std::cerr << usage;
    return 2;
  }
  long large = 300;
  for (int i = 2; i < argc; ++i) {
    char* end = nullptr;
    if (std::string(argv[i]) == "--large" && i + 1 < argc && (large = std::strtol(argv[i + 1], &end, 10)) >= 0 &&
        *end == '\0' && large <= 10000000) {
      ++i;
      continue;
    }
    std::cerr << usage;
    return 2;
  }
  const std::string dir = drav::ExpandFullPath(argv[1]);
  const std::string jam = dir + "/jam/";
  const std::string squish = dir + "/squish/";
  const std::vector<FixtureMessage> bench = GenerateMessages(static_cast<int>(large), 7);
  const bool written = MakeDirectories(jam) && MakeDirectories(squish) &&
                       WriteJamBase(jam + "rufido", RuFido()) &&
                       WriteSquishBase(squish + "sugeneral", GenerateMessages(40, 2, 1702000000u)) &&
                       WriteJamBase(jam + "english", English()) && WriteSquishBase(squish + "nettalk", NetTalk()) &&
                       WriteJamBase(jam + "empty", {}) && WriteJamBase(jam + "bench", bench) &&
                       WriteSquishBase(squish + "bench", bench) &&
                       WriteAreasBbs(dir + "/areas.bbs",
                                     {{'!', jam + "rufido", "RU.FIDO", "2:5020/12 2:5030/12"},
                                      {'$', squish + "sugeneral", "SU.GENERAL", "2:5020/1"},
                                      {'!', jam + "english", "ENGLISH.TUTOR", "1:234/56"},
                                      {'$', squish + "nettalk", "NET.TALK", "2:5050/33"},
                                      {'!', jam + "empty", "EMPTY.AREA", ""},
                                      {'!', jam + "bench", "BENCH.JAM", ""},
                                      {'$', squish + "bench", "BENCH.SQUISH", ""}},
                                     "DRAV demo node, 2:5020/9999 ! Demo Sysop");
  if (!written) {
    std::cerr << "mkdemo: cannot write the demo data set into " << dir << "\n";
    return 1;
  }
  std::cout << dir << "/areas.bbs\n";
  return 0;
}
