// The Windows test host: loads Quendra_Pro.drv as a 32-bit Windows host does and
// calls every export in the register convention through register_call.S, which
// checks that ESP comes back where it was and that EBX, ESI, EDI and EBP survive.
//
//   quendra_windows_host DLL                        the boundary checks
//   quendra_windows_host DLL --job RAW INK-SET DITHER-TYPE WIDTH-MM REFERENCE [--settings RECORD PROFILE]
//                            [--scratch DIR]
//   quendra_windows_host DLL --printer-job RAW REFERENCE [--spool-port UNIX-PATH WINDOWS-PATH] [--scratch DIR]
//   quendra_windows_host DLL --unload-without-finalize [--settings RECORD PROFILE] [--scratch DIR]
//                            FreeLibrary before Finalize_Plugin, loading again, and the process ending with it loaded
//
// A job prints the picture into a file as `quendra print --width WIDTH-MM --ink-set
// INK-SET --dither DITHER-TYPE` does on Linux and compares the file with the reference
// byte for byte. The driver's state lives as long as the process (its random numbers go
// on from job to job), so each job runs in a process of its own, as each `quendra print`
// does. Prints one line per check and "N passed, N failed" at the end.
#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
// Carries one call to the assembler routine and its outcome back. The fields down to misalign are
// filled in by callAt, the rest are read by it after the call. The order and size of the fields
// are a contract with register_call.S, so a change here needs the same change there.
struct RegisterCall {
    void* fn;
    std::uint32_t eax, edx, ecx;
    const std::uint32_t* stack;
    std::uint32_t words;
    std::uint32_t misalign;
    std::int32_t espDelta;
    std::uint32_t ebx, esi, edi, ebp;
    std::uint32_t result;
};
void quendra_register_call(RegisterCall* call);
}

namespace {

// ---- Checks ------------------------------------------------------------------------

int passed = 0, failed = 0;

// Counts and prints one result. The flush matters because a later call into the driver may crash
// or hang, and the lines printed until then must not be lost in a buffer.
void check(bool ok, const std::string& what) {
    (ok ? passed : failed) += 1;
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    std::fflush(stdout);
}

// ---- The exports, as the host's side of the contract has them ------------------------

// A parameter kind: a 32-bit value, or a Double (always on the stack).
enum class Kind { Word, Double };
// Only Bool changes what callAt does with EAX; the other kinds give the register back whole.
enum class Result { None, Int, Bool, Handle };

struct ExportSignature {
    const char* name;
    int ordinal;
    std::vector<Kind> params;
    Result result;
};

const Kind W = Kind::Word;
const Kind D = Kind::Double;

// Written from the host's side of the contract, independently of the DLL's own table:
// a wrong count there shows here as a moved stack pointer.
const std::vector<ExportSignature>& exportSignatures() {
    // Listed from ordinal 32 down to 1. The parameter kinds decide how many words callAt expects
    // and where it puts them; checkExportDirectory uses the names and ordinals. An export added to
    // the driver needs a line here and new totals in the checks that expect 32.
    static const std::vector<ExportSignature> signatures = {
        {"Query_Printer", 32, {W}, Result::None},
        {"Initialize_Plugin", 31, {}, Result::None},
        {"Plugin_Load_Profile", 30, {}, Result::None},
        {"Plugin_Free_Profile", 29, {}, Result::None},
        {"Set_Plugin_Preview", 28, {W}, Result::None},
        {"Finalize_Plugin", 27, {}, Result::None},
        {"Set_Plugin_Data", 26, {W, W}, Result::None},
        {"Get_Plugin_Data", 25, {W}, Result::Int},
        {"Choose_Plugin_Data", 24, {W}, Result::Bool},
        {"Set_Plugin_Datatype", 23, {W, W}, Result::Bool},
        {"Get_Plugin_Datatype", 22, {W, W}, Result::None},
        {"Get_GMA_Data", 21, {W, W, W, W}, Result::Handle},
        {"Get_GMA_Desc", 20, {W, W}, Result::None},
        {"Get_Plugin_Settings", 19, {W}, Result::None},
        {"Plugin_Rip_BMP", 18, {W, W, W, W, W, W}, Result::Bool},
        {"Prepare_PrintJob", 17, {W, W, W, W, W, W}, Result::Bool},
        {"Finalize_PrintJob", 16, {}, Result::None},
        {"Insert_SpotColor", 15, {W, W, W, W, W, W, W}, Result::None},
        {"Force_InkColor", 14, {W, W, W, W, W, W}, Result::Int},
        {"Plugin_SpoolPrintJob", 13, {W}, Result::Int},
        {"Plugin_OpenPrinter", 12, {}, Result::Int},
        {"Plugin_StartDoc", 11, {W}, Result::Bool},
        {"Plugin_StartPage", 10, {W}, Result::Int},
        {"Plugin_StartCut", 9, {}, Result::Int},
        {"Plugin_EndCut", 8, {}, Result::Int},
        {"Plugin_EndPage", 7, {}, Result::Int},
        {"Plugin_EndDoc", 6, {}, Result::Int},
        {"Plugin_ClosePrinter", 5, {}, Result::None},
        {"Plugin_PrintRow", 4, {W, W, W, W, W, W, W}, Result::Bool},
        {"Plugin_PrintVector", 3, {W, D, D}, Result::Int},
        {"Plugin_Status", 2, {}, Result::Int},
        {"Plugin_CustomEvent", 1, {W, W, W, W, W}, Result::Int},
    };
    return signatures;
}

const ExportSignature& signatureOf(const std::string& name) {
    for (const auto& s : exportSignatures())
        if (name == s.name) return s;
    // A name missing from the table is a mistake in this program and not in the driver, so the run
    // stops with status 2 instead of counting a failed check.
    std::fprintf(stderr, "no export %s in the host's table\n", name.c_str());
    std::exit(2);
}

// Plugin_Rip_BMP's resolution: X then Y.
struct Point32 {
    std::int32_t X, Y;
};

// One argument: a word, or a double.
struct Arg {
    // The constructors are implicit on purpose: a brace list such as {0, 1.5, name.data()} can
    // then mix integers, doubles and pointers. A pointer is cut to 32 bits, which keeps its value
    // only in a 32-bit build.
    Arg(std::uint32_t w) : word(w) {}
    Arg(std::int32_t w) : word(static_cast<std::uint32_t>(w)) {}
    Arg(const void* p) : word(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p))) {}
    Arg(double d) : isDouble(true), value(d) {}
    std::uint32_t word = 0;
    bool isDouble = false;
    double value = 0;
};

HMODULE plugin = nullptr;
// Shared by all calls, so the alignment an export meets depends on how many calls came before it.
int misalignment = 0;    // rotates the caller's stack alignment through 4, 8, 12 and 16 bytes

// Calls an export the way a host must: the first three words in EAX, EDX, ECX, the rest
// pushed in declaration order, Doubles always pushed. Checks the stack and the
// preserved registers; gives EAX (a Boolean result is AL).
std::uint32_t callAt(void* fn, const ExportSignature& sig, std::initializer_list<Arg> args) {
    // With a wrong number of arguments the export would remove more or fewer stack words than were
    // pushed, so the mismatch is reported and the call is not made.
    if (args.size() != sig.params.size()) {
        check(false, std::string(sig.name) + ": the test passes a wrong number of arguments");
        return 0;
    }
    // Registers without an argument keep these marker values, so an export that reads a parameter
    // it does not declare meets a conspicuous number instead of a harmless zero.
    std::uint32_t regs[3] = {0xBAD0BAD0u, 0xBAD1BAD1u, 0xBAD2BAD2u};
    int used = 0;
    std::vector<std::uint32_t> stack;
    for (const Arg& a : args) {
        if (a.isDouble) {
            std::uint32_t halves[2];
            std::memcpy(halves, &a.value, 8);
            // The low half lies nearer the return address: pushed last.
            stack.push_back(halves[1]);
            // The vector is in push order. Plugin_PrintVector with {0, 1.5, 2.5} puts 0 into EAX,
            // leaves the markers in EDX and ECX, and pushes four words: 3FF80000, 00000000,
            // 40040000, 00000000.
            stack.push_back(halves[0]);
        } else if (used < 3) {
            // Doubles do not use up a register: a word that follows one still goes into the next
            // free register.
            regs[used++] = a.word;
        } else {
            stack.push_back(a.word);
        }
    }
    RegisterCall c{};
    c.fn = fn;
    c.eax = regs[0];
    c.edx = regs[1];
    c.ecx = regs[2];
    c.stack = stack.data();
    c.words = static_cast<std::uint32_t>(stack.size());
    c.misalign = static_cast<std::uint32_t>(misalignment++ % 4);
    quendra_register_call(&c);
    // The export itself removes its stack parameters. If it removes 4 bytes too few or too many,
    // the difference shows here and not as a crash some time later.
    const bool stackRight = c.espDelta == 0;
    // The four patterns must be the ones register_call.S puts into the registers before the call.
    const bool regsKept = c.ebx == 0x0B0B0B0Bu && c.esi == 0x05050505u && c.edi == 0x0D0D0D0Du && c.ebp == 0x0E0E0E0Eu;
    // A clean call prints nothing. Checks about the calling convention therefore compare the
    // failure count before and after a run of calls.
    if (!stackRight || !regsKept) {
        char text[200];
        std::snprintf(text, sizeof text, "%s: ESP moved by %d bytes after the call, EBX %08X ESI %08X EDI %08X EBP %08X",
                      sig.name, c.espDelta, c.ebx, c.esi, c.edi, c.ebp);
        check(false, text);
    }
    // A Boolean export defines only AL. With EAX = 12345600 hex the answer is false, although the
    // register as a whole is not zero.
    return sig.result == Result::Bool ? (c.result & 0xFF) : c.result;
}

// Looks the export up by name on each call, so it follows the global plugin handle when the driver
// is loaded again. A missing export counts as a failure and gives 0, which a caller may take for
// success; the failed check is then the trace of it.
std::uint32_t call(const char* name, std::initializer_list<Arg> args = {}) {
    const ExportSignature& sig = signatureOf(name);
    void* fn = reinterpret_cast<void*>(GetProcAddress(plugin, name));
    if (!fn) {
        check(false, std::string(name) + " is not exported");
        return 0;
    }
    return callAt(fn, sig, args);
}

// ---- Helpers ------------------------------------------------------------------------

std::vector<std::uint8_t> shortString(const std::string& s) {
    // A Pascal short string: a length byte, then the characters, with no terminator. "abc" becomes
    // 03 61 62 63 and then CC to the end. The text must not be longer than 255 bytes, since both
    // the length byte and the buffer end there.
    std::vector<std::uint8_t> v(256, 0xCC);
    v[0] = static_cast<std::uint8_t>(s.size());
    std::memcpy(v.data() + 1, s.data(), s.size());
    return v;
}

std::string fromShort(const std::uint8_t* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

std::string getKind(int kind) {
    // The fill makes silence visible: if the export wrote nothing, the length byte would read as
    // 204 and the result would be 204 odd characters, not an empty string.
    std::vector<std::uint8_t> v(256, 0xCC);
    call("Get_Plugin_Datatype", {kind, v.data()});
    return fromShort(v.data());
}

bool setKind(int kind, const std::string& text) {
    auto v = shortString(text);
    return call("Set_Plugin_Datatype", {kind, v.data()}) != 0;
}

std::vector<std::uint8_t> settings() {
    // 2248 bytes is the size of the whole settings record, the same number that Get_Plugin_Data
    // returns for nil and that Query_Printer reports.
    std::vector<std::uint8_t> s(2248);
    call("Get_Plugin_Data", {s.data()});
    return s;
}

// Copied byte by byte because the record is a plain byte buffer, and an integer pointer into it
// would break the aliasing rules and might be misaligned.
void putInt(std::vector<std::uint8_t>& rec, std::size_t at, std::int32_t v) { std::memcpy(rec.data() + at, &v, 4); }
std::int32_t getInt(const std::uint8_t* rec, std::size_t at) {
    std::int32_t v;
    std::memcpy(&v, rec + at, 4);
    return v;
}

bool readFile(const std::string& path, std::string& out) {
    // Binary mode is needed: in text mode Windows turns CR LF into LF, and the byte comparisons of
    // print files would no longer hold.
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

// Seconds from an arbitrary start, so only the difference of two readings has a meaning.
double seconds() {
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / double(f.QuadPart);
}

// Offsets in the settings record.
constexpr std::size_t kDitherType = 1888, kInkSet = 1968, kPrinterIndex = 1980;

// ---- The checks ---------------------------------------------------------------------

void checkExportDirectory() {
    // A module handle is the address at which the image is mapped, so the headers can be read in
    // place. The addresses inside them are relative to that base and have it added before use.
    const auto* base = reinterpret_cast<const std::uint8_t*>(plugin);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    const auto* exp = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    const std::string module = reinterpret_cast<const char*>(base + exp->Name);
    check(module == "Quendra_Pro.drv", "the export directory names the module Quendra_Pro.drv (" + module + ")");
    check(exp->NumberOfNames == 32 && exp->NumberOfFunctions == 32,
          "32 exports (" + std::to_string(exp->NumberOfNames) + " names, " + std::to_string(exp->NumberOfFunctions) +
              " addresses)");
    int found = 0;
    for (const auto& s : exportSignatures()) {
        FARPROC byName = GetProcAddress(plugin, s.name);
        FARPROC byOrdinal = GetProcAddress(plugin, MAKEINTRESOURCEA(s.ordinal));
        // Name and ordinal must lead to the same address. Only a mismatch prints a line of its
        // own; the matches are summed up in the check after the loop.
        if (byName && byName == byOrdinal) ++found;
        else check(false, std::string(s.name) + " by name and by ordinal " + std::to_string(s.ordinal));
    }
    check(found == 32, "every export found by name and by its ordinal");
    // Exports in address order: ordinal 32 first.
    bool ordered = true;
    // Compares 31 neighbouring pairs: the address of ordinal 1 must not lie below that of ordinal
    // 2, and so on up to 31 and 32.
    for (int o = 1; o < 32; ++o)
        if (GetProcAddress(plugin, MAKEINTRESOURCEA(o)) < GetProcAddress(plugin, MAKEINTRESOURCEA(o + 1)))
            ordered = false;
    check(ordered, "the exports lie in address order from ordinal 32 down to 1");
}

// Every export once through the register convention with harmless arguments.
void checkEveryExportsFrame() {
    // The results of the calls are ignored here. What counts is whether callAt reported a moved
    // stack pointer or a changed register since this point.
    const int before = failed;
    std::vector<std::uint8_t> info(580), rec(2248), render(944), text(256);
    // Read before the calls, so that Set_Plugin_Data below hands back the settings already in
    // force and changes nothing.
    auto sig = settings();
    auto name = shortString("frame");
    call("Query_Printer", {info.data()});
    call("Initialize_Plugin");
    call("Plugin_Load_Profile");
    call("Plugin_Free_Profile");
    call("Set_Plugin_Preview", {nullptr});
    call("Set_Plugin_Data", {sig.data(), 2248});
    call("Get_Plugin_Data", {rec.data()});
    call("Choose_Plugin_Data", {2});
    // Kind 99 is unknown to the driver, which accepts and ignores it, so this pair of calls leaves
    // the settings alone.
    call("Set_Plugin_Datatype", {99, name.data()});
    call("Get_Plugin_Datatype", {99, text.data()});
    call("Get_GMA_Data", {0, 0, 10, 10});
    call("Get_GMA_Desc", {0, text.data()});
    call("Get_Plugin_Settings", {render.data()});
    call("Plugin_Rip_BMP", {nullptr, 1, nullptr, 0u, name.data(), name.data()});
    // The calls from here on follow the order of a job, but with sizes of zero, so they exercise
    // the frames and not the printing.
    call("Prepare_PrintJob", {0, 0, 0, 0, 1, name.data()});
    call("Finalize_PrintJob");
    call("Insert_SpotColor", {1, 2, 3, 4, 5, 6, 7});
    call("Force_InkColor", {1, 2, 3, 4, 5, 6});
    call("Plugin_SpoolPrintJob", {nullptr});
    call("Plugin_OpenPrinter");
    call("Plugin_StartDoc", {name.data()});
    call("Plugin_StartPage", {1});
    call("Plugin_StartCut");
    call("Plugin_EndCut");
    call("Plugin_EndPage");
    call("Plugin_EndDoc");
    call("Plugin_ClosePrinter");
    call("Plugin_PrintRow", {nullptr, nullptr, nullptr, nullptr, 0, 0, 0});
    call("Plugin_PrintVector", {0, 1.5, 2.5});
    call("Plugin_Status");
    call("Plugin_CustomEvent", {1, 2, 3, 4, 5});
    // Comes last because it closes the driver. The check that runs after this one starts a job
    // through printJob, which calls Initialize_Plugin again.
    call("Finalize_Plugin");
    check(failed == before, "every export removes its stack parameters and keeps EBX, ESI, EDI and EBP");
}

void checkQueryPrinter() {
    // Filled with CC so that a field the driver leaves out does not pass as zero; the fixed
    // length, for one, is expected to be 0.0.
    std::vector<std::uint8_t> info(580, 0xCC);
    call("Query_Printer", {info.data()});
    double width, length;
    std::memcpy(&width, info.data() + 552, 8);
    std::memcpy(&length, info.data() + 560, 8);
    std::int16_t r1, r2;
    std::memcpy(&r1, info.data() + 548, 2);
    std::memcpy(&r2, info.data() + 550, 2);
    // The record is packed: an integer at 0, short strings of 256 bytes at 4 and 260, two of 16
    // bytes at 516 and 532, two 16-bit numbers at 548 and 550, doubles at 552 and 560, and
    // integers at 568, 572 and 576, which makes 580 bytes.
    check(getInt(info.data(), 0) == 100 && fromShort(info.data() + 4) == "Quendra Pro" &&
              fromShort(info.data() + 260) == "Talmer Quendra Pro Driver V2.0" &&
              fromShort(info.data() + 516) == "Quendra_Pro" && fromShort(info.data() + 532) == "Quendra_Pro" &&
              r1 == 5 && r2 == 215,
          "Query_Printer: version, model, description, driver names, 5 and 215");
    check(width == 1045.0 && length == 0.0 && getInt(info.data(), 568) == 300 && getInt(info.data(), 572) == 300 &&
              getInt(info.data(), 576) == 2248,
          "Query_Printer: the default roll 1045 mm wide, no fixed length, 300 x 300 dpi, 2248-byte settings");
}

// Needs an Initialize_Plugin before it, which main calls, since it looks at what that call left in
// the registry and in the INI file.
void checkInitializeStoresSettings() {
    HKEY key;
    DWORD type = 0, size = 0;
    bool stored = false;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "software\\Corvane", 0, KEY_READ, &key) == ERROR_SUCCESS) {
        // Without a data buffer the query gives just the type and the size, which is all that is
        // compared.
        stored = RegQueryValueExA(key, "Quendra_Pro", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
                 type == REG_BINARY && size == 2248;
        RegCloseKey(key);
    }
    check(stored, "Initialize_Plugin stores the 2248-byte binary value Quendra_Pro in HKEY_CURRENT_USER\\software\\Corvane");
    char address[64] = {};
    GetPrivateProfileStringA("ADDRESS", "@GMA_LOAD_PROFILE", "", address, sizeof address, "CORVANELOG.INI");
    const std::string a = address;
    const auto value = std::strtoul(address, nullptr, 16);
    MEMORY_BASIC_INFORMATION mbi{};
    // For an address within a loaded image, AllocationBase is the module's base address, which is
    // the same value as its handle. That shows the published address to lie in the driver.
    VirtualQuery(reinterpret_cast<void*>(value), &mbi, sizeof mbi);
    check(a.size() == 8 && a.find_first_not_of("0123456789ABCDEF") == std::string::npos &&
              mbi.AllocationBase == plugin,
          "CORVANELOG.INI [ADDRESS] @GMA_LOAD_PROFILE holds 8 hexadecimal digits of an address in the DLL (" + a + ")");
    // The loader takes (ProfileName: S; WithLookupTable: Bool; CurveGamma: Double) in the register convention.
    static const ExportSignature loader{"the profile loader", 0, {W, W, D}, Result::None};
    auto profile = shortString("no such profile.icc");
    const int before = failed;
    // The name goes into EAX, the flag into EDX, and the double onto the stack as two words, the 8
    // bytes of the check below. The profile does not exist, so only the calling convention is
    // tested and not the loading.
    callAt(reinterpret_cast<void*>(value), loader, {profile.data(), 0u, 1.0});
    check(failed == before, "the published profile loader takes the register convention (8 bytes of stack)");
}

void checkDataKinds() {
    // Assumes a resolution of 300 at the start. The next check stores 600 and, as the last term of
    // its condition, goes back to 300, because later checks and jobs work with the settings left
    // here.
    check(!setKind(17, "abc") && getKind(17) == "300", "kind 17 \"abc\" is refused and keeps the resolution");
    check(setKind(17, "600") && getKind(17) == "600" && setKind(17, "300"), "kind 17 stores and gives a resolution");
    check(setKind(19, "812.6") && getKind(19) == "813", "kind 19 812.6 is stored as 813");
    check(getKind(21).empty(), "kind 21 gives the empty string");
    check(setKind(99, "anything") && getKind(99).empty(), "an unknown kind is accepted, ignored and reads empty");
    // The last term clears the output file again, so that the path does not stay in the settings.
    check(setKind(14, "Z:\\tmp\\x.prn") && getKind(14) == "Z:\\tmp\\x.prn" && setKind(14, ""),
          "kind 14 copies the output file both ways");
    check(setKind(15, "-1") && getKind(15) == "-1", "kind 15 takes a printer index");

    std::vector<std::uint8_t> desc(32, 0xCC);
    call("Get_GMA_Desc", {7, desc.data()});
    // One length byte and 19 characters fill indexes 0 to 19. Index 20 must still hold the fill,
    // which shows that the export did not write a whole 256-byte string into a smaller buffer.
    check(desc[0] == 19 && fromShort(desc.data()) == "Not implimented yet" && desc[20] == 0xCC,
          "Get_GMA_Desc writes the 20 bytes of \"Not implimented yet\"");
    check(call("Get_Plugin_Data", {nullptr}) == 2248, "Get_Plugin_Data(nil) returns 2248");

    auto rec = settings();
    auto lower = rec;
    // Offset 5 is the first character of the driver name, after the 4-byte record size and the
    // length byte. The ink set is changed as well, so that a record accepted by mistake would show
    // in the comparison.
    std::memcpy(lower.data() + 5, "quendra_pro", 11);
    putInt(lower, kInkSet, 5);
    call("Set_Plugin_Data", {lower.data(), 2248});
    check(settings() == rec, "Set_Plugin_Data with the signature in lower case changes nothing");
    auto partial = rec;
    putInt(partial, kInkSet, 3);                 // beyond the first 100 bytes
    // Flipping one bit makes the byte differ whatever it held. Byte 40 lies within the 100 bytes
    // handed over and the ink set at 1968 far beyond them, so one must change and the other stay.
    partial[40] = static_cast<std::uint8_t>(partial[40] ^ 0x20);   // inside them (the profile name)
    call("Set_Plugin_Data", {partial.data(), 100});
    auto now = settings();
    check(now[40] == partial[40] && getInt(now.data(), kInkSet) == getInt(rec.data(), kInkSet),
          "Set_Plugin_Data with Size 100 changes only the first 100 bytes");
    // Puts the full record back, because the last check of this function compares the settings
    // with rec.
    call("Set_Plugin_Data", {rec.data(), 2248});
    check(call("Choose_Plugin_Data", {2}) == 0 && call("Choose_Plugin_Data", {1}) == 0,
          "Choose_Plugin_Data: selector 2 and the settings dialog (no Windows form yet) return false");
    check(call("Force_InkColor", {1, 2, 3, 4, 5, 6}) == 0 && call("Plugin_CustomEvent", {1, 2, 3, 4, 5}) == 0 &&
              settings() == rec,
          "Force_InkColor and Plugin_CustomEvent return 0 and change nothing");
}

void checkBadInput() {
    const auto rec = settings();
    // Longer than the 5000 bytes claimed below, so that a driver which did read them all would
    // stay inside this buffer and fail the comparison instead of crashing.
    std::vector<std::uint8_t> big(8192, 0x55);
    call("Query_Printer", {nullptr});
    call("Get_Plugin_Settings", {nullptr});
    call("Get_Plugin_Datatype", {10, nullptr});
    call("Get_GMA_Desc", {0, nullptr});
    call("Set_Plugin_Data", {nullptr, 2248});
    call("Set_Plugin_Data", {big.data(), 5000});
    call("Set_Plugin_Data", {big.data(), -1});
    check(settings() == rec, "nil records, nil data, sizes above 2248 and below 0 change nothing and return");
    check(call("Set_Plugin_Datatype", {17, nullptr}) == 0, "Set_Plugin_Datatype with a nil value is refused");
    auto name = shortString("bad");
    // For Prepare_PrintJob and Plugin_PrintRow a true result means failure, unlike
    // Set_Plugin_Datatype, where true means accepted.
    check(call("Prepare_PrintJob", {-5, 10, 10, 10, 1, name.data()}) == 1,
          "Prepare_PrintJob with a negative source width reports failure");
    call("Finalize_PrintJob");
    // The product of two such sizes is 2^60, which does not fit into 32 bits, so a size computed
    // without care would wrap around to 0.
    check(call("Prepare_PrintJob", {0x40000000, 0x40000000, 0x40000000, 0x40000000, 1, name.data()}) == 1,
          "Prepare_PrintJob with sizes of 2^30 reports failure");
    call("Finalize_PrintJob");
    // No job is prepared at this point, as the calls above failed and were finalized. Row number
    // -1 marks a row of picture data and not a row to print.
    check(call("Plugin_PrintRow", {nullptr, nullptr, nullptr, nullptr, 100, 100, -1}) == 1 &&
              call("Plugin_OpenPrinter") == 1,
          "rows and the printer without a prepared job report failure");
    // The last width, 80000000 hex, is the smallest 32-bit integer, whose negation does not fit
    // into 32 bits either.
    check(call("Get_GMA_Data", {1, 0, 100000, 100000}) == 0 && call("Get_GMA_Data", {2, 0, -1, -1}) == 0 &&
              call("Get_GMA_Data", {1, 0, static_cast<std::int32_t>(0x80000000u), 5}) == 0,
          "Get_GMA_Data with absurd sizes gives no bitmap");
    const Point32 resolution{300, 300};
    check(call("Plugin_Rip_BMP", {reinterpret_cast<void*>(0x1234), 1, &resolution, 0u, name.data(), name.data()}) == 0,
          "Plugin_Rip_BMP with a handle that is no bitmap prints nothing and returns false");
    call("Set_Plugin_Preview", {reinterpret_cast<void*>(0x1234)});
    const std::int32_t spooled = static_cast<std::int32_t>(call("Plugin_SpoolPrintJob", {nullptr}));
    const std::string missing = "Z:\\nonexistent\\none.prn";
    // This export takes a zero-terminated path, not a short string like the job titles. Its result
    // for success is 1, so that value is the one ruled out here.
    const std::int32_t spooledMissing = static_cast<std::int32_t>(call("Plugin_SpoolPrintJob", {missing.c_str()}));
    check(spooled != 1 && spooledMissing != 1, "Plugin_SpoolPrintJob with nil or a missing file sends nothing (" +
                                                   std::to_string(spooled) + ", " + std::to_string(spooledMissing) + ")");
}

// A 24-bit DIB section round trip: the soft-proof preview from the host's bitmap, and
// a gamut diagram handed back as a DIB section the host owns.
void checkBitmaps() {
    BITMAPINFO bmi{};
    // The negative height makes the rows run from top to bottom. A row of 64 pixels takes 192
    // bytes, already a multiple of 4, so there is no padding and the whole picture is 64 * 3 * 48
    // = 9216 bytes.
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 64, -48, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP h = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bits) std::memset(bits, 0x80, 64 * 3 * 48);
    call("Set_Plugin_Preview", {h});
    call("Plugin_Load_Profile");
    auto* diagram = reinterpret_cast<HBITMAP>(static_cast<std::uintptr_t>(call("Get_GMA_Data", {1, 0, 120, 90})));
    DIBSECTION ds{};
    // GetObject fills a whole DIBSECTION only for a DIB section; for a device-dependent bitmap it
    // gives the smaller BITMAP, and the size differs.
    const bool isDib = diagram && GetObjectA(diagram, sizeof ds, &ds) == sizeof ds;
    check(isDib && ds.dsBm.bmWidth == 120 && ds.dsBm.bmHeight == 90 &&
              (ds.dsBm.bmBitsPixel == 24 || ds.dsBm.bmBitsPixel == 32),
          "Get_GMA_Data kind 1 gives a 120 x 90 DIB section the host owns");
    // The diagram is drawn (GDI canvas): background, boundary and axes in more than two colours.
    std::vector<std::uint32_t> colours;
    if (isDib && ds.dsBm.bmBits) {
        const int bytes = ds.dsBm.bmBitsPixel / 8;
        for (int y = 0; y < ds.dsBm.bmHeight; ++y)
            for (int x = 0; x < ds.dsBm.bmWidth; ++x) {
                // Rows are stepped by bmWidthBytes, which includes their padding, and not by width
                // times pixel size.
                const auto* px = static_cast<const std::uint8_t*>(ds.dsBm.bmBits) + y * ds.dsBm.bmWidthBytes + x * bytes;
                const std::uint32_t c = px[0] | px[1] << 8 | px[2] << 16;
                // The list stops growing at 64 colours, which keeps the linear search short; the
                // check needs no more than three.
                if (std::find(colours.begin(), colours.end(), c) == colours.end() && colours.size() < 64)
                    colours.push_back(c);
            }
    }
    check(colours.size() > 2, "the gamut diagram has " + std::to_string(colours.size()) + " colours");
    // Has to come while the preview bitmap is still set, since this kind is drawn from it.
    auto* proof = reinterpret_cast<HBITMAP>(static_cast<std::uintptr_t>(call("Get_GMA_Data", {2, 0, 32, 24})));
    check(proof && GetObjectA(proof, sizeof ds, &ds) == sizeof ds && ds.dsBm.bmWidth == 32,
          "Get_GMA_Data kind 2 renders the host's preview bitmap as a DIB section");
    if (diagram) DeleteObject(diagram);
    if (proof) DeleteObject(proof);
    // The preview is taken back before its bitmap is deleted below, so that the driver is not left
    // with a handle to a deleted object.
    call("Set_Plugin_Preview", {nullptr});
    call("Plugin_Free_Profile");
    DeleteObject(h);
}

// ---- Jobs ---------------------------------------------------------------------------

struct Picture {
    // The pixels lie in rgb without row padding, three bytes each, so its length must be width *
    // height * 3.
    int width = 0, height = 0, dpiX = 0, dpiY = 0;
    std::string rgb;
};

// The format is four letters, four 32-bit integers and then the pixels. A picture of 2 x 2 pixels
// is 20 + 12 = 32 bytes long. A file that is too short or too long for its stated size is refused.
bool loadRaw(const std::string& path, Picture& p) {
    std::string data;
    if (!readFile(path, data) || data.size() < 20 || data.compare(0, 4, "QRAW") != 0) return false;
    std::int32_t h[4];
    std::memcpy(h, data.data() + 4, 16);
    p.width = h[0], p.height = h[1], p.dpiX = h[2], p.dpiY = h[3];
    p.rgb = data.substr(20);
    return p.rgb.size() == std::size_t(p.width) * p.height * 3;
}

// Rounds to the nearest integer and, in the default rounding mode, a half to the even neighbour:
// 2.5 gives 2 and 3.5 gives 4. Negative values give 0. The sizes of a job must be rounded as on
// Linux, or its bytes would differ.
std::int32_t round32(double v) { return v >= 0 ? static_cast<std::int32_t>(std::nearbyint(v)) : 0; }

struct JobResult {
    bool ok = false;
    // Measured from before Prepare_PrintJob to after Finalize_PrintJob, so the settings and the
    // profile loading are not in it. It stays 0 when the job ends early.
    double seconds = 0;
    std::string failedAt;   // the export that reported the failure
};

// As `quendra print PICTURE --width W --ink-set I --dither D -o FILE` drives the exports.
// The settings a job starts from: the stored record of another system (a file of its
// 2248 bytes) with the profile named as this system finds it; none: the driver's own.
struct StartingSettings {
    std::string recordFile, profile;
};
// Set once by main from --settings and read by each printJob afterwards.
StartingSettings starting;

// Drives one whole job through the exports in the order the driver expects. A printerIndex of -2
// leaves the stored index alone; other values, -1 among them, are written to it.
JobResult printJob(const Picture& pic, const std::string& title, int inkSet, int dither, double widthMm,
                   const std::string& outputFile, int printerIndex) {
    JobResult r;
    call("Initialize_Plugin");
    if (!starting.recordFile.empty()) {
        std::string stored;
        if (!readFile(starting.recordFile, stored) || stored.size() != 2248) {
            check(false, "cannot read the settings record " + starting.recordFile);
            return r;
        }
        call("Set_Plugin_Data", {stored.data(), 2248});
        setKind(10, starting.profile);
    }
    // The record is read, changed in two places and written back, so that the remaining settings
    // stay as the driver or the starting record had them.
    auto rec = settings();
    putInt(rec, kDitherType, dither);
    putInt(rec, kInkSet, inkSet);
    call("Set_Plugin_Data", {rec.data(), 2248});
    // Must follow Set_Plugin_Data, which replaces the whole record and with it the output file and
    // the printer index.
    setKind(14, outputFile);
    if (printerIndex != -2) setKind(15, std::to_string(printerIndex));
    call("Plugin_Load_Profile");
    std::vector<std::uint8_t> job(944);
    // Gives the resolution the job will really use, which the output size is computed from, so it
    // has to follow the settings above.
    call("Get_Plugin_Settings", {job.data()});
    const int xres = getInt(job.data(), 532), yres = getInt(job.data(), 536);
    // An example at 300 x 300 dpi: 10 mm is 118.11 dots and gives 118. A picture of 32 x 8 pixels
    // is then 118 * 8 / 32 = 29.5 rows high, which rounds to 30. The lower limit of 1 keeps very
    // small sizes printable.
    const int outW = std::max(1, round32(widthMm / 25.4 * xres));
    const int outH = std::max(1, round32(double(outW) * pic.height / pic.width * yres / xres));
    const double start = seconds();
    auto t = shortString(title);
    if (call("Prepare_PrintJob", {pic.width, pic.height, outW, outH, 1, t.data()})) {
        // A job that could not be prepared is finalized all the same, as is one whose printer did
        // not open.
        call("Finalize_PrintJob");
        r.failedAt = "Prepare_PrintJob";
        return r;
    }
    if (call("Plugin_OpenPrinter") != 0) {
        r.failedAt = "Plugin_OpenPrinter";
        call("Plugin_ClosePrinter");
        call("Finalize_PrintJob");
        return r;
    }
    bool error = call("Plugin_StartDoc", {t.data()}) != 0;
    if (error) r.failedAt = "Plugin_StartDoc";
    std::vector<std::uint8_t> rows[4];
    // The fourth row stays zero for the whole job, as the picture has just three channels.
    for (auto& row : rows) row.assign(static_cast<std::size_t>(pic.width) + 8, 0);
    call("Plugin_StartPage", {1});
    int previous = -1;
    for (int y = 0; y < outH && !error; ++y) {
        // Spreads the picture rows over the output rows so that the first meets the first and the
        // last the last. With 8 picture rows and 30 output rows, y = 15 gives 7 * 15 / 29 = 3 and
        // y = 29 gives 7. The product is taken in 64 bits, and a single output row avoids the
        // division by zero.
        const int s = outH > 1 ? static_cast<int>(std::int64_t{pic.height - 1} * y / (outH - 1)) : 0;
        // A picture row is handed over once, with row number -1, when it changes. The output rows
        // that repeat it are printed by the second call alone.
        if (s != previous) {
            previous = s;
            const auto* p = reinterpret_cast<const std::uint8_t*>(pic.rgb.data()) + std::size_t(s) * pic.width * 3;
            // Splits the pixels into one row per channel in reverse order: rows[0] takes the third
            // byte of each pixel and rows[2] the first.
            for (int x = 0; x < pic.width; ++x) rows[0][x] = p[3 * x + 2], rows[1][x] = p[3 * x + 1], rows[2][x] = p[3 * x];
            if (call("Plugin_PrintRow", {rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data(), pic.width, outW, -1}))
                error = true, r.failedAt = "Plugin_PrintRow of a data row";
        }
        if (!error && call("Plugin_PrintRow", {rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data(), pic.width, outW, y}))
            error = true, r.failedAt = "Plugin_PrintRow of row " + std::to_string(y);
        if (call("Plugin_Status") == 1) error = true, r.failedAt = "Plugin_Status";
    }
    // The page is ended only after a good run, but the three calls that follow are made in both
    // cases, so that a failed job does not stay open in the driver.
    if (!error) call("Plugin_EndPage");
    call("Plugin_EndDoc");
    call("Plugin_ClosePrinter");
    call("Finalize_PrintJob");
    r.seconds = seconds() - start;
    r.ok = !error;
    return r;
}

// Leaves a text in why on each path: the common size when the files are equal, otherwise what
// could not be read or where they part.
bool sameBytes(const std::string& a, const std::string& b, std::string& why) {
    std::string x, y;
    if (!readFile(a, x)) return why = "cannot read " + a, false;
    if (!readFile(b, y)) return why = "cannot read " + b, false;
    if (x == y) return why = std::to_string(x.size()) + " bytes", true;
    std::size_t i = 0;
    while (i < x.size() && i < y.size() && x[i] == y[i]) ++i;
    // Counted from 0. If one file is the beginning of the other, this is the length of the shorter
    // one: 100 and 90 bytes with the same start differ at byte 90.
    why = std::to_string(x.size()) + " vs " + std::to_string(y.size()) + " bytes, first difference at byte " +
          std::to_string(i);
    return false;
}

// A print file into a device is written into it, not renamed over it.
void checkJobIntoDevice() {
    Picture pic;
    pic.width = 32, pic.height = 8;
    pic.rgb.assign(std::size_t(32) * 8 * 3, '\x40');
    const JobResult r = printJob(pic, "grey.png", 0, 0, 10, "NUL", -2);
    bool fileMade = false;   // a file named NUL in the current folder
    WIN32_FIND_DATAA found{};
    // The folder is listed because asking for NUL by name would reach the device. Names beginning
    // with .NUL are counted too, as a temporary file beside the output would leave one.
    HANDLE search = FindFirstFileA("*", &found);
    if (search != INVALID_HANDLE_VALUE) {
        do fileMade = fileMade || _stricmp(found.cFileName, "NUL") == 0 || std::strncmp(found.cFileName, ".NUL", 4) == 0;
        while (FindNextFileA(search, &found));
        FindClose(search);
    }
    check(r.ok && !fileMade,
          "a job whose output file is the device NUL prints into it" +
              (r.failedAt.empty() ? std::string() : " (" + r.failedAt + " failed)"));
}

void runJob(const std::string& raw, int inkSet, int dither, double widthMm, const std::string& reference,
            const std::string& scratch) {
    Picture pic;
    if (!loadRaw(raw, pic)) {
        check(false, "cannot read the picture " + raw);
        return;
    }
    // Without a folder in the path, find_last_of gives npos and adding 1 wraps to 0, so the whole
    // name is kept. The extension is then replaced: demo.raw becomes demo.png.
    std::string title = raw.substr(raw.find_last_of("\\/") + 1);
    title = title.substr(0, title.rfind('.')) + ".png";
    const std::string out = scratch + "\\job.prn";
    // A file left from an earlier run must not pass for the output of this job.
    DeleteFileA(out.c_str());
    const JobResult r = printJob(pic, title, inkSet, dither, widthMm, out, -2);
    std::string why;
    const bool same = r.ok && sameBytes(out, reference, why);
    char text[400];
    const std::string profile = starting.profile.substr(starting.profile.find_last_of("\\/") + 1);
    std::snprintf(text, sizeof text, "print file of %s, ink set %d, dither type %d, %.1f mm, %s: as on Linux (%s; job %.3f s)",
                  title.c_str(), inkSet, dither, widthMm, profile.empty() ? "no profile" : profile.c_str(),
                  r.ok ? why.c_str() : "the job failed", r.seconds);
    check(same, text);
    // A print file that differs from the reference stays in the scratch folder.
    if (same) DeleteFileA(out.c_str());
}

// A printer of Wine's PostScript driver (installed first: a fresh prefix has it only
// where Wine made printers of its own) on the given port; its index in the spooler's
// list as the settings store it, or -1.
int addPrinter(const char* printerName, const std::string& port) {
    std::string driver = "Wine PostScript Driver";
    DRIVER_INFO_3A di{};
    di.cVersion = 3;
    di.pName = driver.data();
    di.pDriverPath = const_cast<char*>("wineps.drv");
    di.pDataFile = const_cast<char*>("wineps.drv");
    di.pConfigFile = const_cast<char*>("wineps.drv");
    // The result is not looked at: if the driver cannot be used, AddPrinterA fails and the check
    // below reports it.
    AddPrinterDriverA(nullptr, 3, reinterpret_cast<LPBYTE>(&di));
    std::string portName = port;
    PRINTER_INFO_2A pi{};
    pi.pPrinterName = const_cast<char*>(printerName);
    pi.pPortName = portName.data();
    pi.pDriverName = driver.data();
    pi.pPrintProcessor = const_cast<char*>("WinPrint");
    pi.pDatatype = const_cast<char*>("RAW");
    HANDLE h = AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
    const DWORD error = h ? 0 : GetLastError();
    // A printer left from an earlier run is opened instead, with the port it was made with.
    if (!h && error == ERROR_PRINTER_ALREADY_EXISTS) OpenPrinterA(const_cast<char*>(printerName), &h, nullptr);
    check(h != nullptr, std::string("AddPrinter: \"") + printerName + "\" on the port " + port + " (error " +
                            std::to_string(error) + ")");
    if (!h) return -1;
    ClosePrinter(h);
    DWORD needed = 0, count = 0;
    // The first call has no buffer and just gives the size needed; the second fills it. The
    // strings of the entries lie in the same buffer, so list is valid only as long as it is.
    EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed ? needed : 1);
    EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, buffer.data(), needed, &needed, &count);
    const auto* list = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
    // The position in this list is the printer index, so the flags and the level of the
    // enumeration decide what the number means.
    for (DWORD i = 0; i < count; ++i)
        if (list[i].pPrinterName && std::strcmp(list[i].pPrinterName, printerName) == 0) return static_cast<int>(i);
    check(false, std::string("\"") + printerName + "\" is not in the spooler's list");
    return -1;
}

// Wine's local ports include Unix file names: what the queue prints lands in that file.
bool addFilePort(const std::string& unixPath) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Ports", 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    // The name of the value is the port and its data is an empty string; the length of 1 counts
    // the terminating zero.
    const bool ok = RegSetValueExA(key, unixPath.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

// A job through the Windows spooler into its output file (StartDocPrinter "RAW" with
// pOutputFile, printer on FILE:), then Plugin_SpoolPrintJob of that print file to a
// printer whose port is a file, which must then hold the same bytes.
void runPrinterJob(const std::string& raw, const std::string& reference, const std::string& scratch,
                   const std::string& spoolPort, const std::string& spoolPortWindows) {
    const int index = addPrinter("Quendra Test Printer", "FILE:");
    Picture pic;
    if (index < 0 || !loadRaw(raw, pic)) return;
    const std::string out = scratch + "\\queue.prn";
    DeleteFileA(out.c_str());
    // The reference must come from a job with the same ink set 0, dither type 0 and width of 60
    // mm.
    const JobResult r = printJob(pic, "demo.png", 0, 0, 60, out, index);
    std::string why = "the job failed";
    const bool same = r.ok && sameBytes(out, reference, why);
    check(same, "a job through the Windows spooler (StartDocPrinter RAW with the output file) writes the Linux bytes (" +
                    why + ")");
    if (spoolPort.empty()) return;
    const int spoolIndex = addFilePort(spoolPort) ? addPrinter("Quendra Spool Printer", spoolPort) : -1;
    if (spoolIndex < 0) return;
    DeleteFileA(spoolPortWindows.c_str());
    // Points the driver at the second printer. The print file of the first job is what gets sent,
    // so it must still be in place here.
    setKind(15, std::to_string(spoolIndex));
    const std::int32_t sent = static_cast<std::int32_t>(call("Plugin_SpoolPrintJob", {out.c_str()}));
    std::string spooledWhy = "nothing sent";
    const bool spooled = sent == 1 && sameBytes(spoolPortWindows, reference, spooledWhy);
    check(spooled, "Plugin_SpoolPrintJob sends the print file through the queue unchanged (result " +
                       std::to_string(sent) + ", " + spooledWhy + ")");
}

// The exit code carries the result of FreeLibrary to unloadWithin: 0 for success.
DWORD WINAPI unloadThread(void* module) { return FreeLibrary(static_cast<HMODULE>(module)) ? 0 : 1; }

// FreeLibrary on a thread of its own, given `seconds` to come back: false when it hangs.
bool unloadWithin(HMODULE module, DWORD seconds) {
    HANDLE t = CreateThread(nullptr, 0, unloadThread, module, 0, nullptr);
    if (!t) return false;
    // After a timeout the thread is not ended, as it may hold the loader's lock. The caller must
    // then expect the module to be stuck in its unloading.
    const bool back = WaitForSingleObject(t, seconds * 1000) == WAIT_OBJECT_0;
    DWORD freed = 1;
    if (back) GetExitCodeThread(t, &freed);
    CloseHandle(t);
    return back && freed == 0;
}

// Every file of the driver's table cache in the process's temporary folder, so that the
// next job builds its tables (and starts the build's threads) again.
void emptyTableCache() {
    char temp[MAX_PATH];
    const DWORD n = GetTempPathA(sizeof temp, temp);
    // A result as large as the buffer means that the path did not fit. Otherwise it ends in a
    // backslash, so the folder name can follow directly.
    if (n == 0 || n >= sizeof temp) return;
    const std::string folder = std::string(temp) + "Corvane\\";
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((folder + found.cFileName).c_str());
    while (FindNextFileA(search, &found));
    FindClose(search);
}

// A host that unloads the driver without Finalize_Plugin after a job whose table build
// started the build's threads. Its FreeLibrary comes back; loaded again, the driver
// prints again; after Finalize_Plugin, FreeLibrary unloads it. Then a job, and the
// process ends with the driver loaded and its threads waiting (main returns).
void checkUnloadWithoutFinalize(const char* dll, const std::string& scratch) {
    const std::string base = std::string(dll).substr(std::string(dll).find_last_of("\\/") + 1);
    Picture pic;
    pic.width = 24, pic.height = 6;
    pic.rgb.assign(std::size_t(24) * 6 * 3, '\x60');
    const std::string out = scratch + "\\unload.prn";
    auto job = [&](const char* when) {
        // Without this, a second job could take its tables from the cache and start no threads,
        // and the unloading after it would prove nothing.
        emptyTableCache();
        const JobResult r = printJob(pic, "grey.png", 0, 0, 8, out, -2);
        check(r.ok, std::string("a job ") + when + (r.failedAt.empty() ? "" : " (" + r.failedAt + " failed)"));
    };
    job("after loading the driver");
    const bool back = unloadWithin(plugin, 30);
    check(back, "FreeLibrary without Finalize_Plugin comes back");
    if (!back) {
        // main does not get to print its totals on this path, so they are printed here.
        std::printf("%d passed, %d failed\n", passed, failed);
        std::fflush(stdout);
        TerminateProcess(GetCurrentProcess(), 1);   // ending the process normally would hang too
    }
    // Stored in the global handle, so that call() finds the exports of the newly loaded driver.
    plugin = LoadLibraryA(dll);
    check(plugin != nullptr, "LoadLibrary again after FreeLibrary without Finalize_Plugin");
    if (!plugin) return;
    job("after loading it again");
    call("Finalize_Plugin");
    // A successful FreeLibrary may only have lowered the reference count. That no module of this
    // name is left shows that the driver is really gone.
    check(unloadWithin(plugin, 30) && GetModuleHandleA(base.c_str()) == nullptr,
          "Finalize_Plugin, then FreeLibrary unloads the driver loaded twice");
    plugin = LoadLibraryA(dll);
    check(plugin != nullptr, "LoadLibrary after the driver was unloaded");
    if (plugin) job("in the driver loaded a third time (the process then ends with it loaded)");
}

}  // namespace

// Returns 2 for wrong usage, 1 if the driver does not load or a check failed, and 0 otherwise. One
// run does one thing: the unloading test, a picture job, a printer job or the boundary checks, in
// that order of precedence.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DLL [--job RAW INK DITHER WIDTH REFERENCE | --printer-job RAW REFERENCE | "
                             "--unload-without-finalize] [--scratch DIR]\n", argv[0]);
        return 2;
    }
    std::string jobRaw, jobReference, printerRaw, printerReference, spoolPort, spoolPortWindows, scratch = ".";
    int inkSet = 0, dither = 0;
    double widthMm = 0;
    bool unloadWithoutFinalize = false;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        // An option is taken only when all its values follow it; --job needs five more arguments.
        if (a == "--job" && i + 5 < argc) {
            jobRaw = argv[++i];
            inkSet = std::atoi(argv[++i]);
            dither = std::atoi(argv[++i]);
            widthMm = std::atof(argv[++i]);
            jobReference = argv[++i];
        } else if (a == "--printer-job" && i + 2 < argc) {
            printerRaw = argv[++i];
            printerReference = argv[++i];
        } else if (a == "--spool-port" && i + 2 < argc) {
            spoolPort = argv[++i];
            spoolPortWindows = argv[++i];
        } else if (a == "--settings" && i + 2 < argc) {
            starting.recordFile = argv[++i];
            starting.profile = argv[++i];
        } else if (a == "--unload-without-finalize") {
            unloadWithoutFinalize = true;
        } else if (a == "--scratch" && i + 1 < argc) {
            scratch = argv[++i];
        }
    }
    // The driver's messages go to standard error and each question takes its safe answer:
    // a test host has no one to click a message box.
    _putenv("QUENDRA_UI=stderr");
    // Loaded after QUENDRA_UI is set, so that the variable is there from the driver's first code
    // on.
    plugin = LoadLibraryA(argv[1]);
    check(plugin != nullptr, std::string("LoadLibrary ") + argv[1]);
    if (!plugin) return 1;

    if (unloadWithoutFinalize) {
        // Returns without the Finalize_Plugin and FreeLibrary at the end of main, because the
        // process is meant to end with the driver still loaded.
        checkUnloadWithoutFinalize(argv[1], scratch);
        std::printf("%d passed, %d failed\n", passed, failed);
        return failed ? 1 : 0;
    }
    if (!jobRaw.empty()) {
        runJob(jobRaw, inkSet, dither, widthMm, jobReference, scratch);
    } else if (!printerRaw.empty()) {
        runPrinterJob(printerRaw, printerReference, scratch, spoolPort, spoolPortWindows);
    } else {
        checkExportDirectory();
        // The checks down to checkBitmaps work on the driver initialized here.
        // checkEveryExportsFrame comes after them because it ends with Finalize_Plugin, and
        // checkJobIntoDevice initializes the driver anew through printJob.
        call("Initialize_Plugin");
        checkInitializeStoresSettings();
        checkQueryPrinter();
        checkDataKinds();
        checkBadInput();
        checkBitmaps();
        checkEveryExportsFrame();
        checkJobIntoDevice();
    }
    call("Finalize_Plugin");
    // A driver that waits for its own threads while it is unloaded never comes back from here.
    const std::string base = std::string(argv[1]).substr(std::string(argv[1]).find_last_of("\\/") + 1);
    check(FreeLibrary(plugin) != 0 && GetModuleHandleA(base.c_str()) == nullptr,
          "Finalize_Plugin, then FreeLibrary unloads the driver");
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
