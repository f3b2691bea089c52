// The player's statistics text: the render statistics, the texture memory, the compiled resources and the
// picker's traps, then either the live objects of every node prototype and the live entities (mode 1) or
// the live script objects of every bound class (mode 2).

#include "Game/Player.h"

#include "Kernel/Core/ServiceCell.h"
#include "Nodes/Entity.h"
#include "Nodes/MousePickerSystemInterface.h"
#include "Resources/ResourceReference.h"
#include "Resources/ResourceServiceInterface.h"
#include "Resources/ResourceVisitor.h"
#include "Script/Sapline/SaplineScope.h"
#include "Services/Consts.h"
#include "Services/PrototypeServiceInterface.h"
#include "Services/RenderServiceInterface.h"
#include "Services/RenderTextureServiceInterface.h"

#include <iomanip>
#include <sstream>

namespace Ostrel
{
namespace
{
// Counts the resources that are compiled now.
class CompileResourceVisitor final : public ResourceVisitor
{
public:
    using ResourceVisitor::visit;
    // Tests isCompile at the moment of the visit, so the count is a snapshot. It only grows, which
    // is why makeDebugText uses a new visitor for every text.
    void visit(ResourceReference* resource) override
    {
        if (resource != nullptr && resource->isCompile())
        {
            ++m_count;
        }
    }
    uint32_t getCount() const { return m_count; }

private:
    uint32_t m_count = 0;
};

// "Py: " before every third class, then the class name and its live objects, three to a line.
class MyVisitorClassTypeScope final : public Sapline::visitor_class_type_scope
{
public:
    explicit MyVisitorClassTypeScope(std::ostringstream& stream) : m_stream(stream) {}

    void visit(const Sapline::class_type_scope_ptr& scope) override
    {
        // A class without live objects leaves before m_index moves, so skipped classes leave no
        // gaps in the three-column layout.
        const size_t count = scope->get_object_count();
        if (count == 0)
        {
            return;
        }
        // m_index counts the classes printed, not those visited. Indexes 0, 1 and 2 share a line:
        // 0 writes the prefix and 2 the line break, then index 3 starts the next line.
        if (m_index % 3 == 0)
        {
            m_stream << "Py: ";
        }
        // Streaming a null character pointer is undefined behaviour, so a class without a name
        // prints as an empty one.
        const char* name = scope->get_name();
        m_stream << (name != nullptr ? name : "") << " " << count;
        m_stream << (m_index % 3 == 2 ? "\n" : "        ");
        ++m_index;
    }

private:
    std::ostringstream& m_stream;
    uint32_t m_index = 0;
};

// One line for every generator of the category that has live objects.
class VisitorPlayerFactoryManager final : public VisitorPrototypeGenerator
{
public:
    VisitorPlayerFactoryManager(const const_string& category, std::ostringstream& stream)
        : m_category(category), m_stream(stream)
    {
    }

    // The visitor filters by category itself, so generators of other categories may be passed in
    // and add nothing. The count is read once, so the test and the printed number agree.
    void visit(const const_string& category, const const_string& prototype,
               PrototypeGeneratorInterface* generator) override
    {
        if (category != m_category || generator == nullptr)
        {
            return;
        }
        const uint32_t count = generator->count();
        if (count == 0)
        {
            return;
        }
        m_stream << "Factory Object " << prototype.c_str() << ": " << count << "\n";
    }

private:
    const_string m_category;
    // Held by reference: the stream must outlive the visitor, as the local one in makeDebugText
    // does.
    std::ostringstream& m_stream;
};
} // namespace

// Every service is looked up on each call and may be absent. Its default-constructed record, or a
// count of zero, then goes into the text, and the other lines are still written.
std::string Player::makeDebugText() const
{
    if (m_showDebugText == 0)
    {
        return std::string();
    }
    std::ostringstream stream;
    RenderDebugInfo renderInfo;
    if (auto* render = getService<RenderServiceInterface>(m_serviceProvider))
    {
        renderInfo = render->getDebugInfo();
    }
    RenderTextureDebugInfo textureInfo;
    if (auto* textures = getService<RenderTextureServiceInterface>(m_serviceProvider))
    {
        textureInfo = textures->getDebugInfo();
    }
    // Multiplied as doubles, so two large sizes cannot overflow an integer product.
    const double area =
        static_cast<double>(m_contentResolution.getWidth()) * static_cast<double>(m_contentResolution.getHeight());

    stream << "FPS: " << m_fps << "\n";
    // Dividing by the content area gives the number of full content layers drawn: with 1000 by 500
    // content, a fillrate of 1000000 prints 2.00. An empty area prints 0.00 instead of dividing by
    // zero. std::fixed and the precision stay set on the stream, so the texture memory below also
    // gets two decimals.
    stream << "Fillrate " << std::fixed << std::setprecision(2)
           << (area > 0.0 ? renderInfo.fillrate / area : 0.0) << " (Object " << renderInfo.object
           << " Triangle " << renderInfo.triangle << ")\n";
    stream << "DIP: " << renderInfo.dips << "\n";
    // 1048576 is 1024 * 1024, so a textureMemory of 3145728 prints as 3.00.
    stream << "Texture Memory Usage: " << static_cast<float>(static_cast<double>(textureInfo.textureMemory) / 1048576.0)
           << "\n";
    stream << "Texture Count: " << textureInfo.textureCount << "\n";
    stream << "Particles: " << 0 << "\n";
    CompileResourceVisitor compiled;
    if (auto* resources = getService<ResourceServiceInterface>(m_serviceProvider))
    {
        resources->visitResources(&compiled);
    }
    stream << "Resources: " << compiled.getCount() << "\n";
    uint32_t traps = 0;
    // The picker is reached through the registered player service, not through
    // m_mousePickerSystem. Without a service or a picker the trap count stays 0.
    if (auto* player = getService<PlayerServiceInterface>(m_serviceProvider))
    {
        if (MousePickerSystemInterface* picker = player->getMousePickerSystem())
        {
            traps = picker->getPickerTrapCount();
        }
    }
    stream << "PickerTrapCount:" << traps << "\n";

    // A mode other than 0, 1 and 2 gives just the common lines above.
    if (m_showDebugText == 1)
    {
        Consts* consts = getService<Consts>(m_serviceProvider);
        PrototypeServiceInterface* prototypes = getService<PrototypeServiceInterface>(m_serviceProvider);
        // The visitor needs c_Node as its category, so without the constants the generator lines
        // are left out. The entity count needs neither service and is written anyway.
        if (consts != nullptr && prototypes != nullptr)
        {
            VisitorPlayerFactoryManager visitor(consts->c_Node, stream);
            prototypes->visitGenerators(&visitor);
        }
        stream << "Entities: " << Entity::getLiveCount() << "\n";
    }
    else if (m_showDebugText == 2)
    {
        MyVisitorClassTypeScope visitor(stream);
        Sapline::visit_class_type_scope(&visitor);
    }
    return stream.str();
}
} // namespace Ostrel
