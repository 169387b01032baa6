// Scans, dates, money and texts: the register store and its services behind
// the host's ordinals.
#include "standin/talmor/exports.h"
#include "standin/talmor/register/dates.h"
#include "standin/talmor/register/fixture.h"
#include "standin/talmor/register/money.h"
#include "standin/talmor/register/texts.h"
#include "standin/talmor/register_control.h"
#include "standin/talmor/state.h"
#include "support/bounded_text.h"

namespace talmor {

reg::RegisterStore& registers() { return *state().store; }

void setVatRateText(std::int16_t code, const std::string& text) { state().vatRateTexts[code] = text; }

namespace {
bool install(reg::FixtureResult loaded, std::string& error) {
  if (!loaded.ok()) {
    error = loaded.error;
    return false;
  }
  registers().load(std::move(loaded.registers));
  if (loaded.writeLimit) limitWrites(loaded.writeLimit);
  return true;
}
}  // namespace

bool loadRegisters(const std::string& path, std::string& error) { return install(reg::loadFixtureFile(path), error); }
bool checkRegisters(const std::string& path, std::string& error) {
  const reg::FixtureResult read = reg::loadFixtureFile(path);
  if (read.ok()) return true;
  error = read.error;
  return false;
}
bool loadRegistersText(const std::string& json, std::string& error) { return install(reg::loadFixture(json), error); }

}  // namespace talmor

using namespace host;

extern "C" void MERDAL_STDCALL PrepareRegisterKey(u16 reg, TableDescriptor** descriptor, void* key, i32 documentKey) {
  talmor::registers().PrepareRegisterKey(reg, descriptor, key, documentKey);
}
extern "C" u16 MERDAL_STDCALL GetItemRegister(u16 reg) { return talmor::reg::RegisterStore::GetItemRegister(reg); }
extern "C" i32 MERDAL_STDCALL ScanBegin(void* scan, TableDescriptor* descriptor, u16 reg, void* key, i32 a, i32 b) {
  return talmor::registers().ScanBegin(scan, descriptor, reg, key, a, b);
}
extern "C" i32 MERDAL_STDCALL ScanNext(void* scan) { return talmor::registers().ScanNext(scan); }
extern "C" void MERDAL_STDCALL ScanEnd(void* scan) { talmor::registers().ScanEnd(scan); }

extern "C" i32 MERDAL_STDCALL ParseDate(str date, i16* year, i16* month, i16* day, i32 zero) {
  return talmor::reg::ParseDate(date, year, month, day, zero);
}
extern "C" i32 MERDAL_STDCALL CompareDates(str a, str b) { return talmor::reg::CompareDates(a, b); }
extern "C" void MERDAL_STDCALL FormatDate(char* destination, str date) { talmor::reg::FormatDate(destination, date); }
extern "C" void MERDAL_STDCALL ConvertCodePage(char* destination, str source, i32 from, i32 to) {
  talmor::reg::ConvertCodePage(destination, source, from, to);
}
extern "C" f64 MERDAL_STDCALL GrossFromNet(i32 one, i16 vatCode, f64 net) {
  return talmor::reg::GrossFromNet(one, vatCode, net);
}
extern "C" f64 MERDAL_STDCALL RoundAmount(f64 amount, i32 precision) {
  return talmor::reg::RoundAmount(amount, precision);
}
extern "C" void MERDAL_STDCALL FormatVatRate(char* destination, i16 vatCode) {
  const auto& texts = talmor::state().vatRateTexts;
  if (!texts.empty() && destination)
    if (const auto set = texts.find(vatCode); set != texts.end()) return text::copy(destination, 260, set->second);
  talmor::reg::FormatVatRate(destination, vatCode);
}
extern "C" void MERDAL_STDCALL NormalizeForSearch(char* text) { talmor::reg::NormalizeForSearch(text); }
