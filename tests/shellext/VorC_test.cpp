// VorC.dll under Wine: its registration read back, COM creation, the class
// object and module count, the selection, the menu item, the command strings
// and the start of vor.exe (a stub recording how it was started).
#include "tests/shellext/Harness.h"

#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorshell {
namespace {

// Two copies of the library are under test: the one in Kit is registered with regsvr32 and reached
// through COM, the one in Bare is loaded directly and called through the entry points in Server.
// The suite's set-up prepares both, and the set-up of a single test merely empties the stub's
// records. The registration, Server's module count and the current folder are shared by the tests,
// so a test that changes one puts it back before it ends. With VOR_INSTALLED set nothing is copied
// or registered and Server stays empty, so a test meant for that mode must not call through
// Server.
const std::string kClassKey = std::string("CLSID\\") + kClsidText;
const char kDescription[] = "Vorendo? Context Menu Extension";

std::string Quoted(const std::string& S) { return "\"" + S + "\""; }

// Ignores letter case but does not normalise: a short name or a forward slash makes two spellings
// of one path differ.
bool SamePath(const std::string& A, const std::string& B) {
  return lstrcmpiA(A.c_str(), B.c_str()) == 0;
}

// The folders of a run: Kit holds the library and the stub as vor.exe (and
// is the registered copy), Bare the library alone, Planted a stub that a
// program search through the current folder would find.
class VorC : public testing::Test {
 protected:
  // The spaces in this name and in "kit dir" make an unquoted path split into several arguments,
  // so the command lines checked below depend on correct quoting.
  static std::string Root() { return BuildPath("VOR_BINARY_DIR") + "\\shellext test\\"; }
  static std::string Kit() { return Root() + "kit dir\\"; }
  static std::string Bare() { return Root() + "bare\\"; }
  static std::string Planted() { return Root() + "planted\\"; }
  static std::string KitDll() { return Kit() + "VorC.dll"; }
  // Options is joined directly to the quoted path, so it must end in a space unless empty: "/u "
  // gives regsvr32.exe /s /u "...\VorC.dll". The /s keeps regsvr32 from showing a result box,
  // which would hold RunWait until its timeout.
  static std::string RegSvr(const std::string& Options, const std::string& Dll) {
    return "regsvr32.exe /s " + Options + Quoted(Dll);
  }

  // Checking an installed kit: its own registration and files only.
  static bool Installed() { return !Env("VOR_INSTALLED").empty(); }

  // Runs once for each suite, so again for GuiVorC, which inherits it. CoInitialize puts the test
  // thread in a single-threaded apartment, which matches the library's "Apartment" threading
  // model, so COM hands out direct pointers without a proxy.
  static void SetUpTestSuite() {
    CoInitialize(nullptr);
    if (Installed()) return;
    const std::string dll = BuildPath("VORC_DLL"), stub = BuildPath("VOR_STUB");
    CreateDirectoryA(Root().c_str(), nullptr);
    ASSERT_TRUE(CopyInto(dll, Kit(), "VorC.dll") && CopyInto(stub, Kit(), "vor.exe") &&
                CopyInto(dll, Bare(), "VorC.dll") && CopyInto(stub, Planted(), "vor.exe"));
    // The missing-program test needs Bare without a vor.exe. The result is ignored because
    // normally there is nothing to delete.
    DeleteFileA((Bare() + "vor.exe").c_str());
    ASSERT_EQ(RunWait(RegSvr("", KitDll())), 0);
    // Loaded from a path other than the registered one, this is a module of its own: objects that
    // COM creates from Kit do not change the count its CanUnloadNow reports.
    Server = LoadServer(Bare() + "VorC.dll");
  }
  // An installed kit keeps its registration; only the one made by the set-up is removed.
  static void TearDownTestSuite() {
    if (!Installed()) RunWait(RegSvr("/u ", KitDll()));
    CoUninitialize();
  }

  void SetUp() override {
    if (Installed()) return;
    ASSERT_TRUE(Server.Loaded());
    // The tests count records, so one left by an earlier start would be taken for a start of the
    // current test.
    ClearRecords(Kit());
    ClearRecords(Planted());
  }

  // A menu object of the registered copy, created the way the shell does.
  static IContextMenu* ComMenu() {
    IContextMenu* menu = nullptr;
    // A fatal assertion cannot be used in a function that returns a value, so a failure is
    // recorded here and callers check for nullptr themselves.
    EXPECT_EQ(CoCreateInstance(kClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IContextMenu,
                               reinterpret_cast<void**>(&menu)),
              S_OK);
    return menu;
  }

  // Verb carries either kind of command: MAKEINTRESOURCEA(n) is the menu offset n, with a zero
  // high word, while a real string pointer is a verb by name.
  static HRESULT Invoke(IContextMenu* Menu, LPCSTR Verb, int Show = SW_SHOWNORMAL, DWORD Mask = 0,
                        HWND Owner = nullptr) {
    CMINVOKECOMMANDINFO ci = {};
    ci.cbSize = sizeof ci;
    ci.fMask = Mask;
    ci.hwnd = Owner;
    ci.lpVerb = Verb;
    ci.nShow = Show;
    return Menu->InvokeCommand(&ci);
  }

  static TServer Server;
};
TServer VorC::Server;

// Checks the keys of the class under Root\Prefix: present with their data,
// or all gone.
void ExpectClassKeys(HKEY Root, const std::string& Prefix, const std::string& Dll, bool Present) {
  struct Row {
    std::string key;
    const char* value;
    std::string data;
  };
  // A null value name reads the key's default value. SamePath compares the data, so letter case is
  // ignored for the description and the threading model too.
  for (const Row& r :
       {Row{kClassKey, nullptr, kDescription}, Row{kClassKey + "\\InprocServer32", nullptr, Dll},
        Row{kClassKey + "\\InprocServer32", "ThreadingModel", "Apartment"}}) {
    auto got = RegString(Root, Prefix + r.key, r.value);
    if (Present) {
      ASSERT_TRUE(got.has_value()) << r.key << " " << (r.value ? r.value : "(default)");
      EXPECT_TRUE(SamePath(*got, r.data)) << r.key << ": " << *got;
    }
  }
  // A subkey cannot outlive its parent, so the absence of the class key also proves InprocServer32
  // gone.
  EXPECT_EQ(RegKeyExists(Root, Prefix + kClassKey), Present);
  EXPECT_FALSE(RegKeyExists(Root, Prefix + kClassKey + "\\ProgID"));
}

TEST_F(VorC, RegistersItsClassAndUnregistersSafelyTwice) {
  ExpectClassKeys(HKEY_CLASSES_ROOT, "", KitDll(), true);
  EXPECT_EQ(RunWait(RegSvr("/u ", KitDll())), 0);
  ExpectClassKeys(HKEY_CLASSES_ROOT, "", KitDll(), false);
  EXPECT_EQ(RunWait(RegSvr("/u ", KitDll())), 0);
  // A third removal, this time inside the test process and through the copy in Bare: with the keys
  // already gone it must still report success.
  EXPECT_EQ(Server.UnregisterServer(), S_OK);
  // Restores the registration that ComMenu needs in later tests, hence the fatal assertion.
  ASSERT_EQ(RunWait(RegSvr("", KitDll())), 0);
  ExpectClassKeys(HKEY_CLASSES_ROOT, "", KitDll(), true);
}

TEST_F(VorC, RegistersForTheCurrentUserAlone) {
  const std::string user = "Software\\Classes\\";
  // /n keeps regsvr32 from calling DllRegisterServer or DllUnregisterServer, and /i:user passes
  // "user" to DllInstall. This first call clears what an earlier run may have left, so its exit
  // code does not matter.
  RunWait(RegSvr("/u /n /i:user ", KitDll()));
  ExpectClassKeys(HKEY_CURRENT_USER, user, KitDll(), false);
  EXPECT_EQ(RunWait(RegSvr("/n /i:user ", KitDll())), 0);
  ExpectClassKeys(HKEY_CURRENT_USER, user, KitDll(), true);
  EXPECT_EQ(RunWait(RegSvr("/u /n /i:user ", KitDll())), 0);
  ExpectClassKeys(HKEY_CURRENT_USER, user, KitDll(), false);
  EXPECT_EQ(RunWait(RegSvr("/u /n /i:user ", KitDll())), 0);
  EXPECT_EQ(Server.Install(TRUE, L"elsewhere"), E_INVALIDARG);
  // The machine's registration is left alone.
  ExpectClassKeys(HKEY_CLASSES_ROOT, "", KitDll(), true);
}

TEST_F(VorC, ComCreatesTheObjectFromTheRegisteredLibrary) {
  IContextMenu* menu = ComMenu();
  ASSERT_NE(menu, nullptr);
  // Both copies share the base name VorC.dll; the full path shows that COM loaded the one in Kit.
  EXPECT_NE(GetModuleHandleA(KitDll().c_str()), nullptr);
  IShellExtInit* init = nullptr;
  IUnknown *a = nullptr, *b = nullptr;
  // Starts as a non-null pointer, so finding nullptr later proves that the failed QueryInterface
  // cleared it.
  void* other = &a;
  EXPECT_EQ(menu->QueryInterface(IID_IShellExtInit, reinterpret_cast<void**>(&init)), S_OK);
  ASSERT_NE(init, nullptr);
  EXPECT_EQ(menu->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a)), S_OK);
  EXPECT_EQ(init->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b)), S_OK);
  // COM's identity rule: asking any interface of one object for IUnknown gives the same pointer.
  EXPECT_EQ(a, b);
  EXPECT_EQ(menu->QueryInterface(IID_IDataObject, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  // Four references are held: one from the creation and one from each successful QueryInterface.
  for (IUnknown* u : {static_cast<IUnknown*>(init), a, b, static_cast<IUnknown*>(menu)})
    u->Release();
}

TEST_F(VorC, ClassObjectOnlyForItsClass) {
  struct Row {
    const CLSID* clsid;
    const IID* iid;
    HRESULT hr;
  };
  // The last row passes an interface's identifier as the class; any GUID other than kClsid would
  // do.
  for (const Row& r : {Row{&kClsid, &IID_IClassFactory, S_OK}, Row{&kClsid, &IID_IUnknown, S_OK},
                       Row{&kClsid, &IID_IDataObject, E_NOINTERFACE},
                       Row{&IID_IDataObject, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE}}) {
    // A non-null start value shows that a refused request sets the output to null instead of
    // leaving it alone.
    IUnknown* obj = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(Server.GetClassObject(*r.clsid, *r.iid, reinterpret_cast<void**>(&obj)), r.hr);
    EXPECT_EQ(obj != nullptr, r.hr == S_OK);
    if (obj) obj->Release();
  }
  IClassFactory* factory = nullptr;
  ASSERT_EQ(Server.GetClassObject(kClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            S_OK);
  IUnknown* obj = nullptr;
  // Any non-null outer object asks for aggregation; the factory merely serves as one at hand.
  IUnknown* outer = reinterpret_cast<IUnknown*>(factory);
  EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(&obj)),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(obj, nullptr);
  factory->Release();
}

TEST_F(VorC, CanUnloadOnlyWhenNoObjectOrLockIsLeft) {
  // Holds only if earlier tests released everything they got from Server, so a leaked reference
  // elsewhere shows up here.
  EXPECT_EQ(Server.CanUnloadNow(), S_OK);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(Server.GetClassObject(kClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            S_OK);
  // The class factory counts as a live object too.
  EXPECT_EQ(Server.CanUnloadNow(), S_FALSE);
  IContextMenu* menu = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IContextMenu, reinterpret_cast<void**>(&menu)),
            S_OK);
  factory->LockServer(TRUE);
  factory->Release();
  EXPECT_EQ(Server.CanUnloadNow(), S_FALSE);  // the object and the lock
  menu->Release();
  EXPECT_EQ(Server.CanUnloadNow(), S_FALSE);  // the lock
  // The lock belongs to the module and not to the factory that set it, so a second factory can
  // take it off after the first is gone.
  ASSERT_EQ(Server.GetClassObject(kClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            S_OK);
  factory->LockServer(FALSE);
  factory->Release();
  EXPECT_EQ(Server.CanUnloadNow(), S_OK);
}

TEST_F(VorC, InitializeTakesExactlyOneItem) {
  // 3 + 253 + 4 characters make 260, the longest path accepted, terminator not counted; the last
  // row adds one more and is refused at 261.
  const std::wstring longest = L"C:\\" + std::wstring(253, L'n') + L".txt";  // 260 characters
  struct Row {
    std::vector<std::wstring> files;
    HRESULT hr;
  };
  for (const Row& r : {Row{{L"C:\\My Files\\a b.txt"}, S_OK}, Row{{L"C:\\Some Folder"}, S_OK},
                       Row{{L"C:\\"}, S_OK}, Row{{L"C:\\a.txt", L"C:\\b.txt"}, E_FAIL},
                       Row{{}, E_FAIL}, Row{{longest}, S_OK}, Row{{longest + L"x"}, E_FAIL}}) {
    IContextMenu* menu = NewMenu(Server);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Select(menu, r.files), r.hr) << r.files.size() << " files";
    menu->Release();
  }
  // No data object, and a data object that cannot give the format.
  IContextMenu* menu = NewMenu(Server);
  IShellExtInit* init = nullptr;
  ASSERT_EQ(menu->QueryInterface(IID_IShellExtInit, reinterpret_cast<void**>(&init)), S_OK);
  EXPECT_EQ(init->Initialize(nullptr, nullptr, nullptr), E_FAIL);
  IDataObject* refusing = NewSelection({L"C:\\a.txt"}, DV_E_FORMATETC);
  // The data object's own error comes back unchanged, unlike the E_FAIL for a missing object.
  EXPECT_EQ(init->Initialize(nullptr, refusing, nullptr), DV_E_FORMATETC);
  refusing->Release();
  init->Release();
  menu->Release();
}

TEST_F(VorC, QueryContextMenuInsertsTheItemAtTheIndex) {
  struct Row {
    UINT flags, index;
    HRESULT hr;
  };
  // A result of 1 is a success code giving the number of command identifiers used, and 0 means
  // nothing was added. Index 2 equals the item count, so that row inserts at the end.
  for (const Row& r : {Row{CMF_NORMAL, 1, 1}, Row{CMF_EXPLORE, 0, 1}, Row{CMF_NORMAL, 2, 1},
                       Row{CMF_DEFAULTONLY, 1, 0}}) {
    HMENU popup = CreatePopupMenu();
    AppendMenuA(popup, MF_STRING, 1, "first");
    AppendMenuA(popup, MF_STRING, 2, "second");
    IContextMenu* menu = NewMenu(Server);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(Select(menu, {L"C:\\a.txt"}), S_OK);
    // The first free identifier is 42 and the item has offset 0, so its identifier must be 42.
    EXPECT_EQ(menu->QueryContextMenu(popup, r.index, 42, 0x7FFF, r.flags), r.hr) << r.flags;
    EXPECT_EQ(GetMenuItemCount(popup), 2 + int(r.hr));
    if (r.hr == 1) {
      char text[64] = {};
      GetMenuStringA(popup, r.index, text, sizeof text, MF_BYPOSITION);
      EXPECT_STREQ(text, "&Vorendo?");
      EXPECT_EQ(GetMenuItemID(popup, int(r.index)), 42u);
    }
    menu->Release();
    DestroyMenu(popup);
  }
}

TEST_F(VorC, GetCommandStringAnswersHelpTextAndVerb) {
  const std::string help = "Get and manage selected file description.";
  struct Row {
    UINT_PTR id;
    UINT type, cch;
    HRESULT hr;
    std::string text;  // "#" when nothing may be written
  };
  // The size counts the terminator: 4 leaves room for "Get" and its null. A size of 0 succeeds
  // without writing.
  for (const Row& r :
       {Row{0, GCS_HELPTEXTA, 100, S_OK, help}, Row{0, GCS_HELPTEXTW, 100, S_OK, help},
        Row{0, GCS_HELPTEXTA, 4, S_OK, "Get"}, Row{0, GCS_HELPTEXTW, 4, S_OK, "Get"},
        Row{0, GCS_VERBA, 100, S_OK, "vorendo"}, Row{0, GCS_VERBW, 100, S_OK, "vorendo"},
        Row{0, GCS_VALIDATEA, 100, S_OK, "#"}, Row{0, GCS_HELPTEXTA, 0, S_OK, "#"},
        Row{1, GCS_HELPTEXTA, 100, E_INVALIDARG, "#"},
        Row{1, GCS_HELPTEXTW, 100, E_INVALIDARG, "#"}, Row{0, 0x55, 100, E_INVALIDARG, "#"}}) {
    IContextMenu* menu = NewMenu(Server);
    ASSERT_NE(menu, nullptr);
    wchar_t buf[128];
    // Each wide '#' is the bytes '#' and 0, so an untouched buffer begins with "#" whether read as
    // narrow or wide text. That is why the "#" rows compare one character.
    for (wchar_t& c : buf) c = L'#';
    buf[127] = 0;
    EXPECT_EQ(menu->GetCommandString(r.id, r.type, nullptr, reinterpret_cast<CHAR*>(buf), r.cch),
              r.hr)
        << r.id << " " << r.type;
    std::string got;
    // Tests the bit that marks wide requests. The unknown type 0x55 has it set too, so its buffer
    // is read as wide, which still begins with '#'.
    if (r.type & GCS_UNICODE)
      for (const wchar_t* p = buf; *p && got.size() < 127; ++p) got += char(*p);
    else
      got.assign(reinterpret_cast<const char*>(buf), 0, strnlen(reinterpret_cast<char*>(buf), 200));
    if (r.text == "#")
      EXPECT_EQ(got.substr(0, 1), "#") << r.type;
    else
      EXPECT_EQ(got, r.text) << r.type;
    menu->Release();
  }
}

// The program beside the library by its full path, the selection whole as
// argument 1, the caller's show state; the stub planted in the current folder
// is never started.
TEST_F(VorC, InvokeCommandStartsVorBesideTheLibrary) {
  char previous[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, previous);
  // A search for a bare "vor.exe" would find the stub here, so a start that does not use the full
  // path leaves a record in Planted.
  ASSERT_TRUE(SetCurrentDirectoryA(Planted().c_str()));
  struct Row {
    std::string path, argument;  // the selection and how it is quoted
  };
  for (const Row& r :
       {Row{"C:\\My Files\\a b.txt", "\"C:\\My Files\\a b.txt\""}, Row{"C:\\", "\"C:\\\\\""},
        Row{"D:\\Dl\\tool.zip", "\"D:\\Dl\\tool.zip\""}}) {
    ClearRecords(Kit());
    IContextMenu* menu = ComMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(Select(menu, {std::wstring(r.path.begin(), r.path.end())}), S_OK);
    // An unusual show state, so a match proves the caller's value was passed on; the stub records
    // -1 when none was given.
    EXPECT_EQ(Invoke(menu, MAKEINTRESOURCEA(0), SW_SHOWMINNOACTIVE), S_OK);
    menu->Release();
    std::vector<TRecord> got = WaitForRecords(Kit(), 30000);
    ASSERT_EQ(got.size(), 1u) << r.path;
    EXPECT_EQ(got[0].Arg1, r.path);
    EXPECT_EQ(got[0].CommandLine, Quoted(Kit() + "vor.exe") + " " + r.argument);
    EXPECT_EQ(got[0].Show, std::to_string(SW_SHOWMINNOACTIVE));
    EXPECT_TRUE(SamePath(got[0].Program, Kit() + "vor.exe")) << got[0].Program;
  }
  SetCurrentDirectoryA(previous);
  EXPECT_TRUE(WaitForRecords(Planted(), 0).empty());
}

TEST_F(VorC, InvokeCommandRefusesStringVerbsAndOtherOffsets) {
  IContextMenu* menu = ComMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(Select(menu, {L"C:\\refused.txt"}), S_OK);
  // "vorendo" is the very verb GetCommandString reports, yet by name it is refused like any other
  // string.
  EXPECT_EQ(Invoke(menu, "vorendo"), E_FAIL);
  EXPECT_EQ(Invoke(menu, "open"), E_FAIL);
  EXPECT_EQ(Invoke(menu, MAKEINTRESOURCEA(1)), E_INVALIDARG);
  menu->Release();
  // A start that is let through bounds the wait: it is the only one.
  menu = ComMenu();
  ASSERT_EQ(Select(menu, {L"C:\\started.txt"}), S_OK);
  EXPECT_EQ(Invoke(menu, MAKEINTRESOURCEA(0)), S_OK);
  menu->Release();
  std::vector<TRecord> got = WaitForRecords(Kit(), 30000);
  // The first wait ends as soon as one record appears. The pause lets a start from the refused
  // calls, if there was one, write its record before the count is read again.
  Sleep(300);
  got = WaitForRecords(Kit(), 0);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Arg1, "C:\\started.txt");
}

// Tests that show windows (the "gui" label: they need a display).
class GuiVorC : public VorC {};

TEST_F(GuiVorC, MissingProgramShowsTheErrorBoxUnlessNoUiIsAsked) {
  if (Installed()) GTEST_SKIP() << "checking an installed kit";
  char previous[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryA(Planted().c_str()));
  // Never shown; it exists so that the box's owner can be compared with a known handle.
  HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               nullptr, nullptr);
  struct Row {
    DWORD mask;
    size_t boxes;
  };
  for (const Row& r : {Row{0, 1}, Row{CMIC_MASK_FLAG_NO_UI, 0}}) {
    IContextMenu* menu = NewMenu(Server);  // the copy without vor.exe beside it
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(Select(menu, {L"C:\\a.txt"}), S_OK);
    // Must exist before Invoke: the message box blocks this thread until the watcher's own thread
    // closes it.
    TBoxWatcher watcher;
    // The call reports S_OK even though the program could not be started; the box is the sole sign
    // of the failure.
    EXPECT_EQ(Invoke(menu, MAKEINTRESOURCEA(0), SW_SHOWNORMAL, r.mask, owner), S_OK);
    menu->Release();
    std::vector<TBoxWatcher::TBox> boxes = watcher.Seen();
    ASSERT_EQ(boxes.size(), r.boxes) << r.mask;
    if (r.boxes) {
      EXPECT_EQ(boxes[0].Text, "Error executing VOR.");
      EXPECT_EQ(boxes[0].Caption, "Error");
      EXPECT_EQ(boxes[0].Owner, owner);
    }
  }
  DestroyWindow(owner);
  SetCurrentDirectoryA(previous);
  EXPECT_TRUE(WaitForRecords(Planted(), 500).empty());
}

// The command on a file opens the tool window on it: vor.exe beside a copy of
// the library from the build, or, with VOR_INSTALLED naming the folder of an
// installed kit, the registered extension and the installed program.
TEST_F(GuiVorC, ContextMenuCommandOpensTheWindowOnTheFile) {
  std::string installed = Env("VOR_INSTALLED"), dir;
  IContextMenu* menu = nullptr;
  if (Installed()) {
    dir = installed.back() == '\\' ? installed : installed + "\\";
    // Checked before COM creates the object, so that a registration pointing at another folder is
    // reported as such.
    auto registered = RegString(HKEY_CLASSES_ROOT, kClassKey + "\\InprocServer32", nullptr);
    ASSERT_TRUE(registered.has_value());
    EXPECT_TRUE(SamePath(*registered, dir + "VorC.dll")) << *registered;
    menu = ComMenu();
  } else {
    // A folder of its own, because here the real program sits beside the library while Kit keeps
    // the stub.
    dir = Root() + "window dir\\";
    ASSERT_TRUE(CopyInto(BuildPath("VORC_DLL"), dir, "VorC.dll") &&
                CopyInto(BuildPath("VOR_EXE"), dir, "vor.exe"));
    static TServer window = LoadServer(dir + "VorC.dll");
    menu = NewMenu(window);
  }
  ASSERT_NE(menu, nullptr);
  const std::string target = "C:\\Some Folder\\chosen in the menu.txt";
  ASSERT_EQ(Select(menu, {std::wstring(target.begin(), target.end())}), S_OK);
  HMENU popup = CreatePopupMenu();
  ASSERT_EQ(menu->QueryContextMenu(popup, 0, 1, 0x7FFF, CMF_NORMAL), 1);
  EXPECT_EQ(Invoke(menu, MAKEINTRESOURCEA(0)), S_OK);
  menu->Release();
  DestroyMenu(popup);

  // InvokeCommand gives back no process id, so the window is found by its title, which contains
  // the chosen path.
  HWND window = WaitForWindow("TfrmVor", "Vorendo ? - " + target, 30000);
  ASSERT_NE(window, nullptr) << "no window titled for " << target;
  EXPECT_TRUE(SamePath(WindowProgram(window), dir + "vor.exe")) << WindowProgram(window);
  PostMessageA(window, WM_CLOSE, 0, 0);
  // WM_CLOSE is only posted, so the window goes away later: 150 rounds of 100 ms allow it about 15
  // seconds.
  for (int i = 0; i < 150 && IsWindow(window); ++i) Sleep(100);
  EXPECT_FALSE(IsWindow(window)) << "the window stays after WM_CLOSE";
}

}  // namespace
}  // namespace vorshell
