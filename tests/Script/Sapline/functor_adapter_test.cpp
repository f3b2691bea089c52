/*
 * Binds member functions of one C++ object to module-level script functions with def_functor and
 * checks the calls through them. ScriptMethod supplies members with none to five parameters and
 * many result types, and it records what it receives, so the tests can inspect its fields after a
 * script call. The suite registers everything once on a static holder whose address the adapters
 * keep, and two static nodes are bound as "left" and "right" for pointer arguments. Holder state
 * persists from test to test, so counters are compared with a value read earlier. The last tests
 * cover replaced names and functions whose holder is null or detached.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "AdapterTestTypes.h"

#include <map>
#include <string>
#include <vector>

using namespace Sapline;
using namespace Sapline::Tests;

namespace
{
using gx::mat4f;
using gx::vec2f;
using Ostrel::Polygon;
using Ostrel::Resolution;
using Ostrel::Viewport;
using Tolvex::const_string;

// An engine class handed to and answered by the holder's functions.
struct Node
{
    // Read back through getJoins, which tells a script which node arrived.
    int id = 0;
};

// A script-method holder: the service provider would be its only state; here it records its calls.
class ScriptMethod
{
public:
    // No arguments.
    float getMouseX() { return 12.5f; }
    bool isMute() { return true; }
    // The top of the 32-bit unsigned range; scripts see it as -1.
    unsigned int getDate() { return 4294967295u; }
    unsigned long getTime() { return 1234; }
    // Larger than 32 bits can hold, so a result narrowed on its way to the script would show. The
    // value needs a 64-bit unsigned long.
    unsigned long getTimeLarge() { return 6000000000ul; }
    void quitApplication() { ++m_quits; }
    // PyUnicode_FromString gives a new reference, which passes to the caller with the result.
    PyObject* createAccount() { return PyUnicode_FromString("account"); }
    // This member and the next one read the same field, one by value and one by reference, to
    // cover both result shapes. Other members overwrite m_name, so a test has to set it before
    // relying on it.
    const_string getDefaultFontName() { return m_name; }
    const const_string& getPlatformName() { return m_name; }
    const Resolution& getCurrentResolution() { return m_resolution; }
    Viewport getGameViewport() { return Viewport(0, 0, 640, 480); }
    std::string getTimeString() { return "12:00"; }
    std::vector<std::wstring> getAccounts() { return {L"one", L"two"}; }
    const std::wstring& getCurrentAccountName() { return m_account; }
    const vec2f& getCursorPosition() { return m_cursor; }
    // m_arrow is never set, so this covers a null pointer result, which becomes None.
    Node* getArrow() { return m_arrow; }

    // One argument.
    void setTimingFactor(float factor) { m_factor = factor; }
    bool isKeyDown(int key) { return key == 32; }
    void removeTiming(unsigned int id) { m_removed = id; }
    void setFullscreenMode(bool fullscreen) { m_fullscreen = fullscreen; }
    // Records the pointer and frees nothing; the nodes passed in are static objects.
    void destroyNode(Node* node)
    {
        m_destroyed = node;
        ++m_destroyCalls;
    }
    // Answers -1 for null, which no node here has as its id, so None and a real node can be told
    // apart.
    PyObject* getJoins(Node* node) { return PyLong_FromLong(node != nullptr ? node->id : -1); }
    bool loadPlugin(const std::wstring& name) { return name == L"plugin"; }
    // Keeps one byte per character, which is exact for the ASCII text the test sends.
    std::string unicodeToUtf8(const std::wstring& text)
    {
        std::string out;
        for (wchar_t c : text)
        {
            out += static_cast<char>(c);
        }
        return out;
    }
    // Takes its end from size() and not from a terminator, and widens each char on its own.
    std::wstring getTextByKey(const const_string& key)
    {
        return std::wstring(key.c_str(), key.c_str() + key.size());
    }
    PyObject* getPolygonPoints(const Polygon& polygon) { return PyLong_FromSize_t(polygon.outer().size()); }
    // The vector must not have zero length, as it is divided by that length: (0, 5) / 5 gives (0,
    // 1).
    vec2f norm_v2(const vec2f& v) { return v / gx::length(v); }
    // Keeps the pointer without taking a reference. The count is read inside the call because the
    // interpreter's temporary references are gone once it returns.
    unsigned int addMouseMoveHandler(PyObject* handler)
    {
        m_handler = handler;
        m_handlerCount = Py_REFCNT(handler);
        return 7;
    }
    // The argument is borrowed but the result must be a new reference, so it is incremented before
    // being returned; without that, the caller's release would take a reference it does not own.
    PyObject* createConstString(PyObject* text)
    {
        ++m_constCalls;
        Py_INCREF(text);
        return text;
    }
    void musicSetVolume(float volume) { m_volume = volume; }
    // The factor of ten reveals which of the two volume members ran: 0.5 is stored as 5.0 here and
    // as 0.5 by musicSetVolume.
    void musicSetVolumeFaded(float volume) { m_volume = volume * 10.0f; }

    // Two to five arguments.
    unsigned int schedule(float delay, PyObject* callback)
    {
        m_handler = callback;
        return static_cast<unsigned int>(delay * 10.0f);
    }
    // Stores the bytes whatever the name is; the result reports only whether the name matched.
    bool writeUserBinaryFile(const std::wstring& name, const std::vector<unsigned char>& data)
    {
        m_bytes = data;
        return name == L"save";
    }
    void platformEvent(const const_string& name, const std::map<const_string, std::wstring>& params)
    {
        m_name = name;
        m_params = params;
    }
    // The difference depends on argument order: (3, 10) gives 7, while swapped arguments would
    // give -7.
    int range_rand(int a, int b) { return b - a; }
    // The offset is stored even when a node is null, so addJoin(left, None, (0, 0)) changes the
    // cursor and still answers None.
    Node* addJoin(Node* left, Node* right, const vec2f& offset)
    {
        m_cursor = offset;
        return left != nullptr && right != nullptr ? right : nullptr;
    }
    // Reuses fields that removeTiming and setFullscreenMode also write, so the latest caller
    // decides what they hold.
    void musicPlayTrack(const const_string& list, int index, bool loop)
    {
        m_name = list;
        m_removed = static_cast<unsigned int>(index);
        m_fullscreen = loop;
    }
    // Packs the arguments into digits: portion adds 100, global adds 10 and the delay is the rest,
    // so (True, False, 3) gives 103. m_timings tells whether the body was entered at all.
    unsigned int timing(bool portion, bool global, float delay, PyObject* callback)
    {
        ++m_timings;
        m_handler = callback;
        return (portion ? 100u : 0u) + (global ? 10u : 0u) + static_cast<unsigned int>(delay);
    }
    bool intersectsBoxes(const vec2f& a0, const vec2f& a1, const vec2f& b0, const vec2f& b1)
    {
        return !(a1.x < b0.x || b1.x < a0.x || a1.y < b0.y || b1.y < a0.y);
    }
    bool addText(const const_string& key, const std::wstring& text, const const_string& font, float size,
                 float width)
    {
        m_name = key;
        m_account = text;
        m_factor = size + width;
        return font == "font";
    }
    // No cast exists for mat4f, so a script call fails before it gets here. The member is there
    // for its signature.
    Polygon polygon_wm(const Polygon& polygon, const mat4f&) { return polygon; }

    int m_quits = 0;
    int m_timings = 0;
    int m_constCalls = 0;
    int m_destroyCalls = 0;
    const_string m_name;
    Resolution m_resolution{640, 480};
    std::wstring m_account = L"player";
    vec2f m_cursor{1, 2};
    Node* m_arrow = nullptr;
    Node* m_destroyed = nullptr;
    float m_factor = 0.0f;
    float m_volume = 0.0f;
    unsigned int m_removed = 0;
    bool m_fullscreen = false;
    // A borrowed pointer, valid only while a script still holds the object.
    PyObject* m_handler = nullptr;
    Py_ssize_t m_handlerCount = 0;
    std::vector<unsigned char> m_bytes;
    std::map<const_string, std::wstring> m_params;
};

// The adapters keep this address, so the holder has static storage and outlives the functions that
// use it.
ScriptMethod s_holder;
Node s_left{1};
Node s_right{2};

int s_adaptersFreed = 0;
// Counts how many adapters of this type are destroyed, so the replacement test can tell that the
// old one was freed and the new one kept.
template <class P, class M> class counted_functor_adapter : public functor_proxy_adapter<P, M>
{
public:
    using functor_proxy_adapter<P, M>::functor_proxy_adapter;
    ~counted_functor_adapter() override { ++s_adaptersFreed; }
};

class FunctorAdapters : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        registerValueClasses();
        class_registrar<Node>("Node", nullptr, &refuse_new, &destroy_nothing, false, nullptr);
        // The class alone does not convert pointers. This cast is what lets Node* be a parameter
        // or a result, and bind() below needs the class to be registered already.
        registration_type_cast(class_id<Node>(), type_cast_ptr(new extract_class_type_ptr<Node>));
        // One raw pointer serves every registration here; none of them copies the holder, so the
        // tests see the effects of script calls in s_holder.
        ScriptMethod* h = &s_holder;
        // Every registration names no module: the functions go to the current module.
        def_functor("getMouseX", h, &ScriptMethod::getMouseX, nullptr);
        def_functor("isMute", h, &ScriptMethod::isMute, nullptr);
        def_functor("getDate", h, &ScriptMethod::getDate, nullptr);
        def_functor("getTime", h, &ScriptMethod::getTime, nullptr);
        def_functor("getTimeLarge", h, &ScriptMethod::getTimeLarge, nullptr);
        def_functor("quitApplication", h, &ScriptMethod::quitApplication, nullptr);
        def_functor("createAccount", h, &ScriptMethod::createAccount, nullptr);
        def_functor("getDefaultFontName", h, &ScriptMethod::getDefaultFontName, nullptr);
        def_functor("getPlatformName", h, &ScriptMethod::getPlatformName, nullptr);
        def_functor("getCurrentResolution", h, &ScriptMethod::getCurrentResolution, nullptr);
        def_functor("getGameViewport", h, &ScriptMethod::getGameViewport, nullptr);
        def_functor("getTimeString", h, &ScriptMethod::getTimeString, nullptr);
        def_functor("getAccounts", h, &ScriptMethod::getAccounts, nullptr);
        def_functor("getCurrentAccountName", h, &ScriptMethod::getCurrentAccountName, nullptr);
        def_functor("getCursorPosition", h, &ScriptMethod::getCursorPosition, nullptr);
        def_functor("getArrow", h, &ScriptMethod::getArrow, nullptr);
        def_functor("setTimingFactor", h, &ScriptMethod::setTimingFactor, nullptr);
        def_functor("isKeyDown", h, &ScriptMethod::isKeyDown, nullptr);
        def_functor("removeTiming", h, &ScriptMethod::removeTiming, nullptr);
        def_functor("setFullscreenMode", h, &ScriptMethod::setFullscreenMode, nullptr);
        def_functor("destroyNode", h, &ScriptMethod::destroyNode, nullptr);
        def_functor("getJoins", h, &ScriptMethod::getJoins, nullptr);
        def_functor("loadPlugin", h, &ScriptMethod::loadPlugin, nullptr);
        def_functor("unicodeToUtf8", h, &ScriptMethod::unicodeToUtf8, nullptr);
        def_functor("getTextByKey", h, &ScriptMethod::getTextByKey, nullptr);
        def_functor("getPolygonPoints", h, &ScriptMethod::getPolygonPoints, nullptr);
        def_functor("norm_v2", h, &ScriptMethod::norm_v2, nullptr);
        def_functor("addMouseMoveHandler", h, &ScriptMethod::addMouseMoveHandler, nullptr);
        def_functor("createConstString", h, &ScriptMethod::createConstString, nullptr);
        def_functor("schedule", h, &ScriptMethod::schedule, nullptr);
        def_functor("writeUserBinaryFile", h, &ScriptMethod::writeUserBinaryFile, nullptr);
        def_functor("platformEvent", h, &ScriptMethod::platformEvent, nullptr);
        def_functor("range_rand", h, &ScriptMethod::range_rand, nullptr);
        def_functor("addJoin", h, &ScriptMethod::addJoin, nullptr);
        def_functor("musicPlayTrack", h, &ScriptMethod::musicPlayTrack, nullptr);
        def_functor("timing", h, &ScriptMethod::timing, nullptr);
        def_functor("intersectsBoxes", h, &ScriptMethod::intersectsBoxes, nullptr);
        def_functor("addText", h, &ScriptMethod::addText, nullptr);
        def_functor("polygon_wm", h, &ScriptMethod::polygon_wm, nullptr);
        // The same name twice: the second member is the one scripts reach.
        def_functor("musicSetVolume", h, &ScriptMethod::musicSetVolume, nullptr);
        def_functor("musicSetVolume", h, &ScriptMethod::musicSetVolumeFaded, nullptr);

        bind("left", &s_left);
        bind("right", &s_right);
    }

    // Makes a static node reachable from scripts under the given name. The dictionary takes its
    // own reference, so the local one is released and the entry in __main__ keeps the wrapper
    // alive.
    static void bind(const char* name, Node* node)
    {
        PyObject* object = create_holder(class_id<Node>(), node);
        PyDict_SetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), name, object);
        Py_DECREF(object);
    }

    void SetUp() override { takeErrors(); }

    // Runs code that must fail and returns its error text, leaving the log empty for the next call
    // in the same test.
    static std::string failing(const std::string& code)
    {
        EXPECT_FALSE(run(code)) << code;
        return takeErrors();
    }
};

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
} // namespace

TEST_F(FunctorAdapters, EveryShapeFromZeroToFiveArguments)
{
    // Set here because members that run in other rows and tests write m_name too.
    s_holder.m_name = str("linux");
    struct Case
    {
        const char* expression;
        const char* result;
    };
    // The row order matters, since the rows share one holder. getCursorPosition has to run before
    // addJoin stores (0, 0), and getCurrentAccountName before addText stores "text". The checks
    // after the loop read what the last writer left.
    const Case cases[] = {
        {"SaplineTest.getMouseX()", "12.5"},
        {"SaplineTest.isMute()", "True"},
        {"SaplineTest.getDate()", "-1"},
        {"SaplineTest.getTime()", "1234"},
        {"SaplineTest.getTimeLarge()", "6000000000"},
        {"SaplineTest.quitApplication()", "None"},
        {"SaplineTest.createAccount()", "'account'"},
        {"SaplineTest.getDefaultFontName()", "linux"},
        {"SaplineTest.getPlatformName() == 'linux'", "True"},
        {"(lambda r: (r.getWidth(), r.getHeight()))(SaplineTest.getCurrentResolution())", "(640, 480)"},
        {"SaplineTest.getGameViewport().end", "<vec2f: 640, 480>"},
        {"SaplineTest.getTimeString()", "'12:00'"},
        {"SaplineTest.getAccounts()", "['one', 'two']"},
        {"SaplineTest.getCurrentAccountName()", "'player'"},
        {"SaplineTest.getCursorPosition()", "<vec2f: 1, 2>"},
        {"SaplineTest.getArrow()", "None"},
        {"SaplineTest.setTimingFactor(2)", "None"},
        {"(SaplineTest.isKeyDown(32), SaplineTest.isKeyDown(1.9))", "(True, False)"},
        {"SaplineTest.removeTiming(-1)", "None"},
        {"SaplineTest.setFullscreenMode(1)", "None"},
        {"(SaplineTest.getJoins(left), SaplineTest.getJoins(None))", "(1, -1)"},
        {"(SaplineTest.loadPlugin('plugin'), SaplineTest.loadPlugin('other'))", "(True, False)"},
        {"SaplineTest.unicodeToUtf8('abc')", "'abc'"},
        {"SaplineTest.getTextByKey('key')", "'key'"},
        {"SaplineTest.getPolygonPoints([(0, 0), (1, 0), (0, 1)])", "3"},
        {"SaplineTest.norm_v2((0, 5))", "<vec2f: 0, 1>"},
        {"SaplineTest.schedule(1.5, len)", "15"},
        {"SaplineTest.writeUserBinaryFile('save', b'\\x00\\x01\\xff')", "True"},
        {"SaplineTest.platformEvent('event', {'key': 'value', b'other': '\\u00e9'})", "None"},
        {"SaplineTest.range_rand(3, 10)", "7"},
        {"SaplineTest.addJoin(left, None, (0, 0))", "None"},
        {"SaplineTest.musicPlayTrack('list', 3, True)", "None"},
        {"SaplineTest.timing(True, False, 3, len)", "103"},
        {"SaplineTest.intersectsBoxes((0, 0), (2, 2), (1, 1), (3, 3))", "True"},
        {"SaplineTest.addText('key', 'text', 'font', 1.5, 2)", "True"},
        {"SaplineTest.getMouseX.__doc__", "'Embedding functor cpp'"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(eval(c.expression), c.result) << c.expression;
    }
    EXPECT_EQ(takeErrors(), "");
    // The sum 1.5 + 2 from addText, which replaced the 2 stored by setTimingFactor.
    EXPECT_EQ(s_holder.m_factor, 3.5f);
    // From musicPlayTrack, which overwrote the value stored by removeTiming(-1).
    EXPECT_EQ(s_holder.m_removed, 3u);
    EXPECT_TRUE(s_holder.m_fullscreen);
    // The leading zero byte shows that the data is taken by length and not cut at a terminator.
    EXPECT_EQ(s_holder.m_bytes, (std::vector<unsigned char>{0, 1, 255}));
    // Checked before the lookup below, because operator[] would insert a missing key. One key was
    // given as str and the other as bytes, and both arrive as const_string.
    EXPECT_EQ(s_holder.m_params.size(), 2u);
    EXPECT_EQ(s_holder.m_params[str("other")], L"\u00e9");
    EXPECT_EQ(s_holder.m_account, L"text");

    // Pointer arguments and results: the result is the registered cast's object for the node.
    ASSERT_TRUE(run("joined = SaplineTest.addJoin(left, right, (4, 5))"));
    void* impl = nullptr;
    // Takes the C++ pointer back out of the wrapper. Equality with &s_right shows that the script
    // got the same node and not a copy.
    ASSERT_TRUE(type_info_cast(mainObject("joined"), class_id<Node>(), class_id<Node*>(), &impl));
    EXPECT_EQ(impl, &s_right);
    EXPECT_EQ(s_holder.m_cursor, vec2f(4, 5));
    // None hands the holder a null pointer.
    s_holder.m_destroyed = &s_left;
    ASSERT_TRUE(run("SaplineTest.destroyNode(None)"));
    // The field held &s_left just before, so null can only have come from the call.
    EXPECT_EQ(s_holder.m_destroyed, nullptr);
    ASSERT_TRUE(run("SaplineTest.destroyNode(right)"));
    EXPECT_EQ(s_holder.m_destroyed, &s_right);
}

TEST_F(FunctorAdapters, ArgumentCountRules)
{
    const int quits = s_holder.m_quits;
    // A member without parameters is refused its argument by the interpreter, before the adapter
    // runs. With two or more parameters the adapter checks the count itself and raises
    // RuntimeError.
    std::string errors = failing("SaplineTest.quitApplication(1)");
    EXPECT_TRUE(contains(errors, "TypeError")) << errors;
    EXPECT_EQ(s_holder.m_quits, quits);
    // A single-parameter member takes no keywords either, even when the keyword is its only
    // argument.
    errors = failing("SaplineTest.setTimingFactor(factor=1)");
    EXPECT_TRUE(contains(errors, "TypeError")) << errors;
    errors = failing("SaplineTest.schedule(1)");
    EXPECT_TRUE(
        contains(errors, "RuntimeError: invalid method call args is not equal 1 != 2 in 'schedule'\n"))
        << errors;
    errors = failing("SaplineTest.addText('key', 'text', 'font', 1.5)");
    EXPECT_TRUE(contains(errors, "invalid method call args is not equal 4 != 5 in 'addText'\n")) << errors;
    // No conversion text appears, so the count is checked before any argument is converted.
    EXPECT_FALSE(contains(errors, "extract")) << errors;
}

TEST_F(FunctorAdapters, ConversionFailuresReachTheLogAndTheScriptGetsTheGeneralText)
{
    const int timings = s_holder.m_timings;
    // Arguments convert from last to first: len is accepted as a script object, then 'soon' fails
    // as a float, and the two booleans are not needed for the error.
    std::string errors = failing("SaplineTest.timing(True, True, 'soon', len)");
    EXPECT_TRUE(contains(errors, "RuntimeError: extract invalid 'soon':<class 'str'> not cast to f"))
        << errors;
    EXPECT_TRUE(contains(errors, "RuntimeError: invalid method call 'timing'\n")) << errors;
    EXPECT_LT(errors.find("extract invalid"), errors.find("invalid method call"));

    // The first and the third both bad: only the third is tried and reported.
    errors = failing("SaplineTest.timing('first', True, 'third', len)");
    EXPECT_TRUE(contains(errors, "'third'")) << errors;
    EXPECT_FALSE(contains(errors, "'first'")) << errors;
    // Neither failed call entered the member.
    EXPECT_EQ(s_holder.m_timings, timings);

    // No cast for mat4f: the parameter converted first fails.
    errors = failing("SaplineTest.polygon_wm([(0, 0)], 1)");
    // The matrix is the last parameter and so the first to be converted. The text says that no
    // cast was found, unlike "extract from", which means that a cast was found and refused the
    // object.
    EXPECT_TRUE(contains(errors, "extract invalid find cast for N2gx5mat4fE")) << errors;
    EXPECT_TRUE(contains(errors, "invalid method call 'polygon_wm'\n")) << errors;

    // A cast that refuses the object.
    errors = failing("SaplineTest.writeUserBinaryFile('save', 'text')");
    // A str is not accepted as a byte vector, while the bytes literal in the table test is.
    EXPECT_TRUE(contains(errors, "extract from 'text' to ")) << errors;
    EXPECT_TRUE(contains(errors, "invalid method call 'writeUserBinaryFile'\n")) << errors;
}

TEST_F(FunctorAdapters, ScriptObjectsPassWithoutAddedReferences)
{
    ASSERT_TRUE(run("handler = lambda: None"));
    PyObject* handler = mainObject("handler");
    // The baseline outside any call; the counts taken during and after the call are compared with
    // it.
    const Py_ssize_t held = Py_REFCNT(handler);
    EXPECT_EQ(eval("SaplineTest.addMouseMoveHandler(handler)"), "7");
    EXPECT_EQ(s_holder.m_handler, handler);
    // The interpreter's own references for the call: its stack and the argument tuple; none of the
    // adapter's.
    EXPECT_LE(s_holder.m_handlerCount, held + 2);
    // Back to the baseline although the holder still has the pointer, so neither the adapter nor
    // the holder kept a reference.
    EXPECT_EQ(Py_REFCNT(handler), held);
    // A script-object result is the holder's own new reference.
    ASSERT_TRUE(run("text = 'made'\nsame = SaplineTest.createConstString(text)"));
    // Identity and not just equality: the object passed through without being converted to a C++
    // string and back.
    EXPECT_EQ(eval("same is text"), "True");
    // The holder owns no reference, so its pointer is cleared before the handler can go away.
    s_holder.m_handler = nullptr;
}

TEST_F(FunctorAdapters, ValueResultsAreCopies)
{
    // Both members return const references to the holder's fields, yet the script's changes to
    // width and x must stay in its own objects.
    ASSERT_TRUE(
        run("r = SaplineTest.getCurrentResolution()\nr.setWidth(1)\nc = SaplineTest.getCursorPosition()\n"
            "c.x = 99"));
    EXPECT_EQ(s_holder.m_resolution.getWidth(), 640u);
    EXPECT_NE(s_holder.m_cursor.x, 99.0f);
}

TEST_F(FunctorAdapters, ASecondRegistrationReplacesTheFirst)
{
    // 5.0 is 0.5 times ten, so the later registration, musicSetVolumeFaded, was the one called.
    ASSERT_TRUE(run("SaplineTest.musicSetVolume(0.5)"));
    EXPECT_EQ(s_holder.m_volume, 5.0f);

    using Adapter = counted_functor_adapter<ScriptMethod, float (ScriptMethod::*)()>;
    s_adaptersFreed = 0;
    def_functor_adapter(
        functor_adapter_interface_ptr(new Adapter(&s_holder, &ScriptMethod::getMouseX, "probe")), nullptr);
    // A weak reference watches the function object without keeping it alive, so the test can tell
    // that the object itself was freed and not only its adapter.
    ASSERT_TRUE(run("import _weakref\nfirst = _weakref.ref(SaplineTest.probe)"));
    def_functor_adapter(
        functor_adapter_interface_ptr(new Adapter(&s_holder, &ScriptMethod::getMouseX, "probe")), nullptr);
    // Registering the name again drops the first function, and its adapter goes with it; the
    // second adapter is still in use.
    EXPECT_EQ(s_adaptersFreed, 1);
    EXPECT_EQ(eval("first() is None"), "True");
    EXPECT_EQ(eval("SaplineTest.probe()"), "12.5");
}

TEST_F(FunctorAdapters, AFunctionWhoseHolderIsGoneNeverReachesIt)
{
    // A typed null pointer, since def_functor has to deduce the holder's class from it and a bare
    // nullptr has no class to offer.
    ScriptMethod* missing = nullptr;
    def_functor("withoutHolder", missing, &ScriptMethod::getMouseX, nullptr);
    // Registering with a null holder is accepted; the failure comes at the call, as an ordinary
    // script error.
    std::string errors = failing("SaplineTest.withoutHolder()");
    EXPECT_TRUE(contains(errors, "RuntimeError: invalid method call 'withoutHolder'\n")) << errors;

    // A holder that is about to be deleted is taken away first; the function stays in the module.
    static ScriptMethod consts;
    def_functor("makeName", &consts, &ScriptMethod::createConstString, nullptr);
    // Shows that the function works while the holder is attached, so the later failure can only
    // come from detaching it.
    EXPECT_EQ(eval("SaplineTest.makeName('x')"), "'x'");
    EXPECT_EQ(consts.m_constCalls, 1);
    // The null module means the current one, as in the registrations. True reports that a holder
    // was found and taken away.
    EXPECT_TRUE(detach_functor_holder(nullptr, "makeName"));
    errors = failing("SaplineTest.makeName('x')");
    EXPECT_TRUE(contains(errors, "RuntimeError: invalid method call 'makeName'\n")) << errors;
    // Still one, so the second call failed without entering the detached object.
    EXPECT_EQ(consts.m_constCalls, 1);

    // Only functor functions have holders.
    EXPECT_FALSE(detach_functor_holder(nullptr, "noSuchFunction"));
    // The unary plus turns the captureless lambda into a plain function pointer, from which
    // def_function can deduce the signature.
    def_function(
        "plain", +[]() { return 1; }, nullptr);
    EXPECT_FALSE(detach_functor_holder(nullptr, "plain"));
    // The refused detach leaves the function working.
    EXPECT_EQ(eval("SaplineTest.plain()"), "1");
}
