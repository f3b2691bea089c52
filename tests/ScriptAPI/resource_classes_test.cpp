/*
 * Checks how engine resources cross the script binding: what Python object a C++ pointer becomes,
 * which pointer comes back, and what is logged when a conversion is refused. The fixture builds
 * the engine services bottom up and takes them down in reverse; tests then call ready() for the
 * script registrations and loadPack() for a small pack on disk. Pointers mostly travel through one
 * shared Probe: the test sets a field, a script calls a give function, and a take function notes
 * the address it receives. Two tests load the pack before the classes are registered, to see
 * conversions fail first.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Codecs/CodecEngine.h"
#include "Codecs/ImageCodecPlugin.h"
#include "Codecs/CodecServiceInterface.h"
#include "Game/GamePrototypes.h"
#include "Kernel/Core/Notification.h"
#include "Kernel/Platform/PluginInterface.h"
#include "Services/PrototypeGenerator.h"
#include "Services/PrototypeServiceInterface.h"
#include "Services/RenderTextureServiceInterface.h"
#include "Resources/ResourceServiceInterface.h"
#include "Kernel/Threads/ThreadTask.h"
#include "Metadata/LoaderEngine.h"
#include "Resources/ResourceAnimation.h"
#include "Resources/ResourceImageDefault.h"
#include "Resources/TestResources.h"
#include "Script/Sapline/Sapline.h"
#include "ScriptAPI/ScriptClassWrapper.h"
#include "ScriptAPI/ScriptResourceApi.h"
#include "ScriptTestKernel.h"
#include "Services/Consts.h"
#include "Support/RecordingRenderSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
// Module functions that take each class of the tree and hand resources, names and tasks back.
struct Probe
{
    // Tests reset calls or got before a script runs, so that a refused call shows as a count of 0
    // and an address left from an earlier call cannot pass for a new one.
    int calls = 0;
    const void* got = nullptr;
    ResourceReference* resource = nullptr;
    Identity* identity = nullptr;
    ThreadTask* task = nullptr;

    // T comes from the parameter type of the forwarding method, so got holds the address of
    // exactly that base part of the object. With multiple bases the same image gives different
    // addresses for Identity and Reference, which is what the upcast test compares.
    template <class T> void take(T* object)
    {
        ++calls;
        got = object;
    }
    void takeIdentity(Identity* object) { take(object); }
    void takeReference(Reference* object) { take(object); }
    void takeResource(Resource* object) { take(object); }
    void takeResourceReference(ResourceReference* object) { take(object); }
    void takeImage(ResourceImage* object) { take(object); }
    void takeScriptable(Scriptable* object) { take(object); }
    void takeAnimation(ResourceAnimation* object) { take(object); }
    void takeTask(ThreadTask* object) { take(object); }
    // The declared return type matters: the binding sees a ResourceReference here and an Identity
    // in giveIdentity, and the two convert by different rules even when both point to the same
    // image. A null field reaches the script as None.
    ResourceReference* giveResource() { return resource; }
    Identity* giveIdentity() { return identity; }
    ThreadTask* giveTask() { return task; }
};

// The name serves as resource name and as file stem: record("img", "ResourceImageDefault") gives
// the file path "img.png". The record kind stays Meta_ResourceImageDefault for any type passed in;
// the "Type" entry alone tells the types apart. The texts go into the JSON unescaped, so they must
// hold no quotes or backslashes.
std::string record(const char* name, const char* type)
{
    return std::string("{\"record\": \"Meta_ResourceImageDefault\", \"Name\": \"") + name +
           "\", \"Type\": \"" + type + "\", \"FilePath\": \"" + name + ".png\"}";
}

// Reads the binding's own count of script objects of class T. Tests take it before and after an
// action and compare, so the absolute number does not matter. The class has to be registered
// first, since its scope is dereferenced here.
template <class T> size_t objectsOf()
{
    return Sapline::get_class_type_scope(Sapline::class_id<T>())->get_object_count();
}

struct ResourceClassesFixture : ::testing::Test
{
    // Services are registered in the order in which later steps need them, for example the
    // constants before addType reads c_Resource. Failures are reported with EXPECT, because ASSERT
    // returns from the function and cannot be used in a constructor.
    ResourceClassesFixture()
    {
        createNotificationService(&notification);
        kernel.provider()->registerService("NotificationService", notification);
        createConsts(&consts);
        kernel.provider()->registerService("Consts", consts);
        consts->initialize();
        createPrototypeManager(&prototypes);
        kernel.provider()->registerService("PrototypeService", prototypes);
        EXPECT_TRUE(registerResourcePrototypes(kernel.provider()));
        // A type no class wrapper is given for.
        addType<TestResource>("UnwrappedResource");
        // What an image needs to compile: the codecs and the texture service on a render system.
        createCodecEngine(&codecs);
        codecs->setServiceProvider(kernel.provider());
        kernel.provider()->registerService("CodecService", codecs);
        createImageCodecPlugin(&imageCodecs);
        EXPECT_TRUE(imageCodecs->initialize(kernel.provider()));
        // The application's extension table, as far as the test's files go.
        codecs->registerCodecExt("png", kernel.str("pngImage"));
        renderSystem.setServiceProvider(kernel.provider());
        kernel.provider()->registerService("RenderSystem", &renderSystem);
        createRenderTextureManager(&textures);
        kernel.provider()->registerService("RenderTextureManager", textures);
        textures->setServiceProvider(kernel.provider());
        EXPECT_TRUE(textures->initialize());
        createLoaderEngine(&loader);
        kernel.provider()->registerService("LoaderService", loader);
        createResourceManager(&resources);
        kernel.provider()->registerService("ResourceService", resources);
        // The mounted name is the one loadPack() passes to loadResource and the one scripts later
        // get from getCategory(); make() writes its files into the directory of the same name.
        EXPECT_TRUE(kernel.mountDir("pack", "pack"));
        EXPECT_TRUE(kernel.defineCheck());
    }

    // Exact reverse of the constructor: resources go first, while the loader, textures, codecs and
    // prototypes they were made with still exist. The script kernel is a member, so it outlives
    // this body and its provider can be used down to the last line.
    ~ResourceClassesFixture() override
    {
        destroyResources();
        kernel.provider()->unregisterService("LoaderService");
        destroyLoaderEngine(loader);
        textures->finalize();
        kernel.provider()->unregisterService("RenderTextureManager");
        destroyRenderTextureManager(textures);
        kernel.provider()->unregisterService("RenderSystem");
        imageCodecs->finalize();
        kernel.provider()->unregisterService("CodecService");
        destroyCodecEngine(codecs);
        kernel.provider()->unregisterService("PrototypeService");
        destroyPrototypeManager(prototypes);
        kernel.provider()->unregisterService("Consts");
        destroyConsts(consts);
        kernel.provider()->unregisterService("NotificationService");
        destroyNotificationService(notification);
    }

    // The type name and the C++ class are independent here: a record whose type is
    // "UnwrappedResource" yields a TestResource. The prototype service and the constants must
    // already exist.
    template <class T> void addType(const char* type)
    {
        prototypes->addPrototype(consts->c_Resource, kernel.str(type),
                                 new ResourcePrototypeGenerator<T>(kernel.provider()));
    }

    // Some tests call this early and the destructor calls it again, so the pointer is set to null
    // and a second call does nothing. The image member is not cleared and must not be followed
    // afterwards.
    void destroyResources()
    {
        if (resources != nullptr)
        {
            kernel.provider()->unregisterService("ResourceService");
            destroyResourceManager(resources);
            resources = nullptr;
        }
    }

    // The registrations of the script API, the test classes of the tree and the probe functions.
    void ready()
    {
        // A failed ASSERT here ends this function and not the calling test, which is also true of
        // make(), loadPack() and expose().
        ServiceProviderInterface* provider = kernel.provider();
        // A wrapper looks up its class when it wraps an object, not when it is registered, so
        // wrappers can come before the classes.
        ASSERT_TRUE(registerClassWrappers(provider));
        ASSERT_TRUE(registerIdentityClasses(provider) && registerResourceClasses(provider) &&
                    registerTaskClass(provider));
        // The functions keep the address of the fixture's probe, so a test can change its fields
        // later and the next script call sees the new values. They must not be called once the
        // fixture is gone.
        Probe* p = &probe;
        Sapline::def_functor("takeIdentity", p, &Probe::takeIdentity, nullptr);
        Sapline::def_functor("takeReference", p, &Probe::takeReference, nullptr);
        Sapline::def_functor("takeResource", p, &Probe::takeResource, nullptr);
        Sapline::def_functor("takeResourceReference", p, &Probe::takeResourceReference, nullptr);
        Sapline::def_functor("takeImage", p, &Probe::takeImage, nullptr);
        Sapline::def_functor("takeScriptable", p, &Probe::takeScriptable, nullptr);
        Sapline::def_functor("takeAnimation", p, &Probe::takeAnimation, nullptr);
        Sapline::def_functor("takeTask", p, &Probe::takeTask, nullptr);
        Sapline::def_functor("giveResource", p, &Probe::giveResource, nullptr);
        Sapline::def_functor("giveIdentity", p, &Probe::giveIdentity, nullptr);
        Sapline::def_functor("giveTask", p, &Probe::giveTask, nullptr);
        // A star import copies the names the module has at that moment, so it has to follow every
        // registration above; a function added later would be missing from the script's globals.
        ASSERT_TRUE(kernel.run("from Ostrel import *\n"));
    }

    // Writes a resource file of the pack with the project's metadata tool.
    void make(const std::string& path, const std::vector<std::string>& records)
    {
        // The block name given here is what getGroup() answers for the resources in the file.
        std::string json = "{\"record\": \"Meta_DataBlock\", \"Name\": \"Block\", \"Resources\": [";
        for (size_t i = 0; i < records.size(); ++i)
        {
            // The separator goes before each record except the first, so two records become "[r0,
            // r1]" and an empty list stays "[]".
            json += (i != 0 ? ", " : "") + records[i];
        }
        json += "]}";
        kernel.write("pack/" + path + ".json", json);
        const std::string file = kernel.dir().str() + "/pack/" + path;
        // The tool turns the JSON text into the binary file of the same path without the ".json"
        // ending, which is the name loadResource is then given. The paths are put in single quotes
        // so that spaces in them do not split the command.
        ASSERT_EQ(runCommand("/usr/bin/python3 '" + (sourceDir() / "tools" / "make_metadata.py").string() +
                             "' file '" + file + ".json' -o '" + file + "'"),
                  0);
    }

    void loadPack()
    {
        // The picture is 8 by 4 pixels, the size the compile test expects back. It must exist
        // before an image is compiled. No picture is made for "bare", which the tests never
        // compile.
        ASSERT_EQ(runCommand("convert -size 8x4 xc:red '" + kernel.dir().str() + "/pack/img.png'"), 0);
        make("resources.bin", {record("img", "ResourceImageDefault"), record("bare", "UnwrappedResource")});
        ASSERT_TRUE(resources->loadResource(kernel.str("pack"), kernel.str("resources.bin")));
        // The service answers a base pointer; the dynamic_cast also proves that the record's type
        // name produced the right C++ class.
        image = dynamic_cast<ResourceImageDefault*>(resources->getResourceReference(kernel.str("img")));
        ASSERT_NE(image, nullptr);
    }

    // Hands the resource to the script as `name`.
    void expose(const char* name, ResourceReference* resource)
    {
        // The pointer goes out through giveResource(), so it takes the same conversion as any
        // engine function returning a ResourceReference. The script global then holds a reference
        // to the resulting object until it is deleted or rebound.
        probe.resource = resource;
        ASSERT_TRUE(kernel.run(std::string(name) + " = giveResource()")) << kernel.textAt(LM_ERROR);
    }

    bool run(const std::string& code) { return kernel.run(code); }
    std::string errors() const { return kernel.textAt(LM_ERROR); }
    // Runs a statement that must fail and answers the error log of it.
    std::string failing(const std::string& code)
    {
        // Clearing first makes the returned text belong to this statement alone, so tests can
        // compare positions in it without meeting older messages.
        kernel.logger().clear();
        EXPECT_FALSE(kernel.run(code)) << code;
        return errors();
    }

    // The kernel is declared first so that it is built before the constructor body uses its
    // provider and destroyed after the render system and the probe below.
    ScriptTestKernel kernel;
    NotificationServiceInterface* notification = nullptr;
    Consts* consts = nullptr;
    PrototypeServiceInterface* prototypes = nullptr;
    CodecServiceInterface* codecs = nullptr;
    PluginInterface* imageCodecs = nullptr;
    RecordingRenderSystem renderSystem;
    RenderTextureServiceInterface* textures = nullptr;
    LoaderServiceInterface* loader = nullptr;
    ResourceServiceInterface* resources = nullptr;
    ResourceImageDefault* image = nullptr;
    Probe probe;
};

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
} // namespace

TEST_F(ResourceClassesFixture, ResourceIsOneObjectOfTheClassItsTypeNames)
{
    ready();
    loadPack();
    // The pointer handed over is a plain ResourceReference, yet the script object must be a
    // ResourceImageDefault: the class follows the resource's type name and not the static C++
    // type.
    ResourceReference* asReference = image;
    expose("a", asReference);
    expose("b", asReference);
    EXPECT_TRUE(run("check(a is b)\n"
                    "check(type(a).__name__ == 'ResourceImageDefault')\n"
                    "for base in (ResourceImage, ResourceReference, Resource, Identity, Reference):\n"
                    "    check(isinstance(a, base), base)\n"
                    "for other in (Scriptable, Task, ResourceAnimation, ResourceImageSolid):\n"
                    "    check(not isinstance(a, other), other)\n"))
        << errors();
    // The resource remembers its script object, and this is how the second conversion finds the
    // first one's result. PyDict_GetItemString returns a borrowed reference, so nothing is
    // released here.
    EXPECT_EQ(image->getEmbed(), PyDict_GetItemString(kernel.mainDict(), "a"));
    // Each class has exactly its listed bases.
    EXPECT_TRUE(run("plain = ('Sapline_base_type',)\n"
                    "resource = ('ResourceReference',)\n"
                    "bases = {Scriptable: plain, Identity: plain, Resource: plain, Reference: plain,\n"
                    "         Task: plain, ResourceReference: ('Identity', 'Reference', 'Resource'),\n"
                    "         ResourceImage: resource, ResourceImageDefault: ('ResourceImage',),\n"
                    "         ResourceMovie: resource, ResourceAnimation: resource, ResourceSound: resource,\n"
                    "         ResourceImageSolid: resource,\n"
                    "         ResourceInternalObject: resource, ResourceShape: resource, ResourceFont: resource,\n"
                    "         ResourceWindow: resource,\n"
                    "         ResourceImageMultiplyRGBAndAlpha: resource,\n"
                    "         ResourceImageCombineRGBAndAlpha: resource, ResourceImageSubstract: resource}\n"
                    "for cls, names in bases.items():\n"
                    "    got = tuple(sorted(b.__name__ for b in cls.__bases__))\n"
                    "    check(got == names, (cls, got))\n"))
        << errors();
}

TEST_F(ResourceClassesFixture, EveryResourceKindIsAnObjectOfItsClass)
{
    ready();
    const char* const kinds[] = {"ResourceImageDefault",
                                 "ResourceMovie",
                                 "ResourceAnimation",
                                 "ResourceSound",
                                 "ResourceImageSolid",
                                 "ResourceShape",
                                 "ResourceFont",
                                 "ResourceWindow",
                                 "ResourceImageMultiplyRGBAndAlpha",
                                 "ResourceImageCombineRGBAndAlpha",
                                 "ResourceImageSubstract",
                                 "ResourceInternalObject"};
    for (const char* kind : kinds)
    {
        // The resources come straight from their prototypes and not from a pack, so no files are
        // needed and kinds with quite different data can share one loop.
        auto* resource = dynamic_cast<ResourceReference*>(
            prototypes->generatePrototype(consts->c_Resource, kernel.str(kind)));
        ASSERT_NE(resource, nullptr) << kind;
        expose("r", resource);
        expose("s", resource);
        EXPECT_TRUE(run(std::string("check(r is s)\n"
                                    "check(type(r) is ") +
                        kind +
                        ")\n"
                        "check(isinstance(r, ResourceReference) and isinstance(r, Identity))\n"
                        "check(r.getType() == '" +
                        kind + "')\n"))
            << kind << errors();
        probe.got = nullptr;
        EXPECT_TRUE(run("takeIdentity(r)")) << kind;
        EXPECT_EQ(probe.got, static_cast<Identity*>(resource)) << kind;
        // Both names are dropped before the resource is destroyed, so no script object outlives it
        // and the next kind starts with fresh globals.
        EXPECT_TRUE(run("del r, s"));
        resource->destroy();
    }
}

TEST_F(ResourceClassesFixture, MethodsReachTheEngineObject)
{
    ready();
    loadPack();
    expose("a", image);
    image->setTag(kernel.str("gold"));
    // The id is known only at run time, so it goes to the script as a global and the comparison is
    // made between Python integers.
    PyDict_SetItemString(kernel.mainDict(), "uid", PyLong_FromUnsignedLong(image->getUniqueId()));
    // Loading alone does not compile: the image starts uncompiled with a count of 0, which the
    // compile and reference steps below rely on.
    EXPECT_TRUE(run("check(a.getName() == 'img')\n"
                    "check(a.getType() == 'ResourceImageDefault')\n"
                    "check(a.getTag() == 'gold')\n"
                    "check(a.getUniqueId() == uid)\n"
                    "check(a.getCategory() == 'pack')\n"
                    "check(a.getGroup() == 'Block')\n"
                    "check(not a.isCompile())\n"
                    "check(a.countReference() == 0)\n"))
        << errors();
    EXPECT_TRUE(run("a.setName('renamed')\na.setTag('silver')\n")) << errors();
    EXPECT_STREQ(image->getName().c_str(), "renamed");
    EXPECT_STREQ(image->getTag().c_str(), "silver");

    // compile and release run the image's own: its texture is loaded and dropped.
    EXPECT_EQ(kernel.eval("a.compile()"), "True") << errors();
    EXPECT_TRUE(image->isCompile());
    ASSERT_NE(image->getTexture(), nullptr);
    EXPECT_EQ(image->getSize(), gx::vec2f(8.f, 4.f));
    EXPECT_EQ(kernel.eval("a.isCompile()"), "True");
    EXPECT_EQ(kernel.eval("a.release()"), "None");
    EXPECT_FALSE(image->isCompile());
    EXPECT_EQ(image->getTexture(), nullptr);

    // The first reference compiles, the last one releases.
    EXPECT_EQ(kernel.eval("a.incrementReference()"), "1");
    EXPECT_EQ(kernel.eval("a.incrementReference()"), "2");
    // The count runs 1, 2, 1, 0. Compilation belongs to the step from 0 to 1 and the release to
    // the step from 1 to 0, so the texture must be there now and gone after the second decrement.
    EXPECT_EQ(image->countReference(), 2);
    EXPECT_TRUE(image->isCompile());
    EXPECT_EQ(kernel.eval("a.decrementReference()"), "1");
    EXPECT_EQ(kernel.eval("a.decrementReference()"), "0");
    EXPECT_EQ(image->countReference(), 0);
    EXPECT_FALSE(image->isCompile());
    EXPECT_EQ(image->getTexture(), nullptr);
    for (const LogLine& line : kernel.logger().lines())
    {
        // Profiler lines of the texture service pass at level 0 too.
        EXPECT_TRUE(line.level != LM_ERROR || line.flag == LF_PROFILER) << line.text;
    }
}

TEST_F(ResourceClassesFixture, UpcastsGiveTheEngineOwnPointerConversions)
{
    ready();
    loadPack();
    expose("a", image);
    struct Case
    {
        const char* function;
        const void* expected;
    };
    // The static_casts are the reference values: the compiler adjusts the address for each base,
    // and the conversion to a void pointer keeps that adjusted address.
    const Case cases[] = {
        {"takeIdentity", static_cast<Identity*>(image)},
        {"takeReference", static_cast<Reference*>(image)},
        {"takeResource", static_cast<Resource*>(image)},
        {"takeResourceReference", static_cast<ResourceReference*>(image)},
        {"takeImage", static_cast<ResourceImage*>(image)},
    };
    // The parts really lie at different addresses, so a missing adjustment would show.
    EXPECT_NE(cases[0].expected, cases[1].expected);
    EXPECT_NE(cases[0].expected, cases[2].expected);
    for (const Case& c : cases)
    {
        // The first cast finds the way through the class tree, the second one takes the way found.
        for (int pass = 0; pass != 2; ++pass)
        {
            // Reset on each pass, so the address found by the first cast cannot hide a second cast
            // that delivers nothing.
            probe.got = nullptr;
            EXPECT_TRUE(run(std::string(c.function) + "(a)")) << c.function << errors();
            EXPECT_EQ(probe.got, c.expected) << c.function << " pass " << pass;
        }
        // None is a null pointer.
        probe.got = image;
        // got was set to a non-null address just before, so reading null afterwards proves that
        // the function ran and received null, and not that the call was skipped.
        EXPECT_TRUE(run(std::string(c.function) + "(None)")) << c.function;
        EXPECT_EQ(probe.got, nullptr) << c.function;
    }
    probe.resource = nullptr;
    EXPECT_EQ(kernel.eval("giveResource()"), "None");

    // Scriptable is no script base of the resource classes, and an image is no animation.
    struct Refusal
    {
        const char* function;
        const char* className;
    };
    for (const Refusal& r :
         {Refusal{"takeScriptable", "Scriptable"}, Refusal{"takeAnimation", "ResourceAnimation"}})
    {
        probe.calls = 0;
        const std::string log = failing(std::string(r.function) + "(a)");
        // The converter's text names the class and the object, the adapter's follows, then the call's.
        const size_t invalid = log.find("invalid extract ");
        // This search cannot hit the converter's line, where the class name stands between
        // "extract" and "from"; it finds the adapter's own message.
        const size_t from = log.find("extract from <Ostrel.ResourceImageDefault object");
        const size_t call = log.find(std::string("invalid method call '") + r.function + "'");
        // Has to come before the substr below, which would throw if the start were npos.
        ASSERT_NE(invalid, std::string::npos) << log;
        // Cuts out one line: with the text at 10 and the line end at 60 it takes 50 characters. If
        // no line end follows, npos minus the start is still longer than the rest, so substr takes
        // everything to the end.
        const std::string line = log.substr(invalid, log.find('\n', invalid) - invalid);
        EXPECT_TRUE(contains(line, r.className)) << line;
        EXPECT_TRUE(contains(line, " from <Ostrel.ResourceImageDefault object")) << line;
        ASSERT_NE(from, std::string::npos) << log;
        ASSERT_NE(call, std::string::npos) << log;
        EXPECT_LT(invalid, from);
        EXPECT_LT(from, call);
        EXPECT_EQ(probe.calls, 0) << r.function;
    }
}

TEST_F(ResourceClassesFixture, PlainCastsMakeANewObjectAtEveryConversion)
{
    ready();
    loadPack();
    ThreadTask task;
    // The same image now goes out as an Identity pointer. That type has a plain cast, so the
    // object is an Identity and not a ResourceImageDefault, and two calls give two objects.
    probe.identity = image;
    probe.task = &task;
    EXPECT_TRUE(run("i1 = giveIdentity()\ni2 = giveIdentity()\n"
                    "check(i1 is not i2)\n"
                    "check(type(i1) is Identity)\n"
                    "check(i1.getName() == 'img')\n"
                    "t1 = giveTask()\nt2 = giveTask()\n"
                    "check(t1 is not t2 and type(t1) is Task)\n"))
        << errors();
    for (const char* name : {"i1", "i2"})
    {
        probe.got = nullptr;
        EXPECT_TRUE(run(std::string("takeIdentity(") + name + ")"));
        // Although the holders are separate objects, each one leads back to the same engine
        // pointer.
        EXPECT_EQ(probe.got, static_cast<Identity*>(image));
    }
    for (const char* name : {"t1", "t2"})
    {
        probe.got = nullptr;
        EXPECT_TRUE(run(std::string("takeTask(") + name + ")"));
        EXPECT_EQ(probe.got, &task);
    }
    // The resource keeps no plain holder as its own object.
    EXPECT_FALSE(image->isEmbed());
    // The task is a local of this test, so its script holders are removed before it goes out of
    // scope.
    EXPECT_TRUE(run("del i1, i2, t1, t2"));
}

TEST_F(ResourceClassesFixture, ScriptsCannotConstructTheClasses)
{
    ready();
    loadPack();
    PrototypeGeneratorInterface* generator = nullptr;
    // The generator is fetched for its count: together with the object counts below it shows
    // whether a refused constructor call made an engine object or left a script object behind.
    ASSERT_TRUE(prototypes->hasPrototype(consts->c_Resource, kernel.str("ResourceImageDefault"), &generator));
    const uint32_t made = generator->count();
    const size_t identities = objectsOf<Identity>();
    const size_t tasks = objectsOf<ThreadTask>();
    const size_t images = objectsOf<ResourceImageDefault>();
    for (const char* call : {"ResourceImageDefault()", "ResourceMovie()", "Identity()", "Task()",
                             "ResourceReference()", "Resource()", "Reference()", "Scriptable()"})
    {
        // AssertionError is not a RuntimeError, so a construction that succeeds gets past the
        // except clause and makes run() answer false. The class names must be known to the script,
        // or a NameError would fail the test as well.
        EXPECT_TRUE(run(std::string("try:\n    ") + call +
                        "\n    raise AssertionError('made')\nexcept RuntimeError:\n    pass\n"))
            << call << errors();
    }
    EXPECT_EQ(generator->count(), made);
    EXPECT_EQ(objectsOf<Identity>(), identities);
    EXPECT_EQ(objectsOf<ThreadTask>(), tasks);
    EXPECT_EQ(objectsOf<ResourceImageDefault>(), images);
}

TEST_F(ResourceClassesFixture, ObjectOfADestroyedResourceIsUnbound)
{
    ready();
    loadPack();
    expose("a", image);
    // The script still holds "a" at this point. The object stays alive as a Python object but has
    // lost its resource, and both ways of using it must notice: a method call on it and passing it
    // as an argument.
    destroyResources();
    std::string log = failing("a.getName()");
    EXPECT_TRUE(contains(log, "method_call: unbind object")) << log;
    probe.calls = 0;
    log = failing("takeIdentity(a)");
    EXPECT_TRUE(contains(log, "type_info_cast: unbind object")) << log;
    EXPECT_TRUE(contains(log, "invalid extract ")) << log;
    // The cast reports the lost resource first, and the argument converter then reports that it
    // got no pointer.
    EXPECT_LT(log.find("type_info_cast: unbind object"), log.find("invalid extract "));
    EXPECT_EQ(probe.calls, 0);
}

TEST_F(ResourceClassesFixture, TypeWithoutWrapperGetsNoObject)
{
    ready();
    loadPack();
    ResourceReference* bare = resources->getResourceReference(kernel.str("bare"));
    ASSERT_NE(bare, nullptr);
    probe.resource = bare;
    // The second round shows that a failed conversion leaves nothing behind on the resource: it is
    // looked up again and refused in the same way.
    for (int attempt = 0; attempt != 2; ++attempt)
    {
        const std::string log = failing("giveResource()");
        EXPECT_TRUE(contains(log, "ScriptEngine::wrap not found type UnwrappedResource")) << log;
        EXPECT_TRUE(contains(log, "ptr invalid wrap ")) << log;
        EXPECT_FALSE(bare->isEmbed());
    }
}

TEST_F(ResourceClassesFixture, WrapperOfAClassNotRegisteredYetGivesNoObject)
{
    loadPack();
    ASSERT_TRUE(registerClassWrappers(kernel.provider()));
    probe.resource = image;
    // ready() would register the classes too, so the one function this test needs is defined by
    // hand, after the wrappers and before any class.
    Sapline::def_functor("giveResource", &probe, &Probe::giveResource, nullptr);
    ASSERT_TRUE(run("from Ostrel import giveResource\n")) << errors();
    // Nothing is kept from a failed attempt, so the next one fails the same way.
    for (int attempt = 0; attempt != 2; ++attempt)
    {
        const std::string log = failing("giveResource()");
        EXPECT_TRUE(contains(log, "ScriptClassWrapper::wrap class 'ResourceImageDefault' is not registered"))
            << log;
        EXPECT_TRUE(contains(log, "ptr invalid wrap ")) << log;
        EXPECT_FALSE(image->isEmbed());
    }
    // Once the classes are there, the same resource gets its object.
    ASSERT_TRUE(registerIdentityClasses(kernel.provider()) && registerResourceClasses(kernel.provider()));
    EXPECT_TRUE(run("a = giveResource()\ncheck(type(a).__name__ == 'ResourceImageDefault')\n")) << errors();
    // The failed attempts did not block the resource from taking a script object: the one made now
    // is stored in it as usual.
    EXPECT_EQ(image->getEmbed(), PyDict_GetItemString(kernel.mainDict(), "a"));
}

TEST_F(ResourceClassesFixture, WrapperRefusesAnObjectOfAnotherClass)
{
    ready();
    // A generator that makes its own class for a type name of another class.
    auto* generator = new ResourcePrototypeGenerator<TestResource>(kernel.provider());
    // The object claims the type name "ResourceImageDefault" but is a TestResource. The wrapper is
    // picked by that name, so it has to check the real C++ class before it binds the object.
    auto* impostor = static_cast<TestResource*>(
        generator->generate(consts->c_Resource, kernel.str("ResourceImageDefault")));
    ASSERT_NE(impostor, nullptr);
    probe.resource = impostor;
    const std::string log = failing("x = giveResource()");
    EXPECT_TRUE(contains(log, "ScriptClassWrapper::wrap object of type 'ResourceImageDefault' is a "
                              "'Ostrel::Tests::TestResource', not a 'ResourceImageDefault'"))
        << log;
    EXPECT_TRUE(contains(log, "ptr invalid wrap ")) << log;
    EXPECT_FALSE(impostor->isEmbed());
    // This generator was never given to the prototype service, so the test destroys it itself,
    // after the object it made.
    impostor->destroy();
    generator->destroy();
}

TEST_F(ResourceClassesFixture, PtrNothrowOfAResource)
{
    loadPack();
    // Before the registrations there is no cast: null, and nothing left pending.
    EXPECT_EQ(Sapline::ptr_nothrow<ResourceReference*>(image), nullptr);
    // The call reports failure by its null result and the log. A Python error left set would
    // surface later in some unrelated call.
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    EXPECT_TRUE(contains(errors(), "ptr invalid find cast for ")) << errors();
    EXPECT_FALSE(image->isEmbed());

    ready();
    ResourceReference* asReference = image;
    PyObject* object = Sapline::ptr_nothrow(asReference);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object, image->getEmbed());
    // ptr_nothrow hands out a reference of its own, which the caller gives back; the same holds
    // for the None below.
    Py_DECREF(object);
    EXPECT_EQ(Sapline::ptr_nothrow<ResourceReference*>(nullptr), Py_None);
    Py_DECREF(Py_None);
}

TEST_F(ResourceClassesFixture, InterpreterStopsWhileScriptsHoldResources)
{
    ready();
    loadPack();
    expose("a", image);
    ASSERT_TRUE(run("keep = [a, giveIdentity(), a]"));
    // The first reference compiles the image, so the decrement after the stop has a real release
    // to do with no interpreter running.
    image->incrementReference();
    // The interpreter goes first; the resources then die without touching its objects.
    kernel.stop();
    image->decrementReference();
    // The destructor calls this again and finds the pointer already null.
    destroyResources();
}
