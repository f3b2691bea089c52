#pragma once

#include "Resources/ResourceImage.h"

namespace Ostrel
{
class ResourceServiceInterface;

// A rectangle cut out of another image resource; it shares the source's textures and holds one
// reference on the source while compiled.
class ResourceImageSubstract final : public ResourceImage
{
public:
    ResourceImageSubstract() = default;

    const const_string& getResourceImageName() const { return m_resourceImageName; }
    ResourceImage* getResourceImage() const { return m_resourceImage; }

    bool _loader(const Varnex::Metadata* meta) override;
    void accept(ResourceVisitor* visitor) override;

protected:
    void _release() override;
    bool _compile() override;

private:
    // Whether the cut-outs along the chain of sources, this one counted, are no more than the limit.
    bool sourceChainFits_(ResourceServiceInterface* resources) const;

    ResourceImage* m_resourceImage = nullptr;
    const_string m_resourceImageName;
};
} // namespace Ostrel
