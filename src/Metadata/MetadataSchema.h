/*
 * Generates the whole body of a record class from its table with the preprocessor: VARNEX_RECORD
 * expands the same table several times and passes a different macro for each of the five entry
 * letters on each pass. Parsing switches on an id or type id, fills the member of the matching
 * entry, and hands an id that the table lacks to the same hook of the base record. A group has to
 * be prepared before its elements are parsed, because the preparation charges the announced count
 * and empties the vector to which the element hooks append. The schema text and the member visits
 * walk the same entries in table order.
 */
#pragma once

// Record types are declared from one table each, a macro that lists the record's entries:
//
//     #define TABLE(A, O, G, T, Y) A(id, Name, Kind) O(id, Name, Kind) G(id, Element) ...
//
//   A  plain attribute: member m_Name, accessor get_Name()
//   O  optional attribute: as A, with the presence flag m_has_Name and has_Name()
//   G  include group of Meta_<Element> child records: member m_<Element>, accessor get_<Element>()
//   T  typed group (id, Base, Name) of owning pointers to Base: member m_<Name>, accessor get_<Name>()
//   Y  a type id of the typed group (typeId, Record, Name)
//
// VARNEX_RECORD expands the table into the members, the accessors, the four parse hooks and the schema
// description, so the members, the hooks and the schema cannot drift apart.

#include "Metadata/Metadata.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace Varnex
{
using SchemaLines = std::vector<std::string>;

// Attribute kinds: the member type, the kind's name in the schema and the construction value.
namespace Kind
{
// A table names a kind by its bare identifier; the macros put ::Varnex::Kind:: before it and take
// type, name and init() from the struct, so a new kind needs all three. A member keeps the value
// of init() until its attribute is read, here false.
struct Bool
{
    using type = bool;
    // Goes into the schema lines only. The parse cases pass nothing but the member itself to
    // readAttribute_, so this text has no influence on how the bytes are read.
    static constexpr const char* name = "bool";
    static type init() { return false; }
};
// The construction value 0 can't be told from a 0 that was read. Where that difference matters,
// the table has to list the attribute as O and the caller has to ask has_<Name>() first.
struct U32
{
    using type = uint32_t;
    static constexpr const char* name = "u32";
    static type init() { return 0; }
};
// A character code read as u32 whose construction value is "no character".
struct Code
{
    using type = uint32_t;
    // Deliberately the same text as for U32: the schema describes what is stored, and both kinds
    // store the same thing. Changing an entry between U32 and Code therefore leaves the schema
    // lines as they are and changes only the value of an absent attribute.
    static constexpr const char* name = "u32";
    // All 32 bits set is 4294967295, far above the last Unicode code point 0x10FFFF, so it can't
    // collide with a real character code. 0 would not do as the mark, since it is itself a code
    // point.
    static type init() { return 0xFFFFFFFFu; }
};
// An absent float reads as exactly 0, which is also a legal stored value, so only an O entry lets
// a caller tell the two apart.
struct Float
{
    using type = float;
    static constexpr const char* name = "float";
    static type init() { return 0.f; }
};
// Default construction supplies the value of an absent attribute, so get_<Name>() can return its
// reference before anything has been parsed.
struct ConstString
{
    using type = const_string;
    static constexpr const char* name = "const_string";
    static type init() { return const_string(); }
};
struct WString
{
    using type = std::wstring;
    static constexpr const char* name = "wstring";
    static type init() { return type(); }
};
// The type is written with its namespace because Ostrel's names are not visible from inside
// Varnex::Kind.
struct Colour
{
    using type = Ostrel::ColourValue;
    static constexpr const char* name = "colour";
    static type init() { return type(); }
};
struct Vec2f
{
    using type = gx::vec2f;
    static constexpr const char* name = "vec2f";
    // The parentheses matter: type() value-initialises, which zeroes the components of a vector
    // type that has no constructor of its own, while a plain local variable of such a type would
    // hold indeterminate floats.
    static type init() { return type(); }
};
struct Vec3f
{
    using type = gx::vec3f;
    static constexpr const char* name = "vec3f";
    static type init() { return type(); }
};
struct Vec4f
{
    using type = gx::vec4f;
    static constexpr const char* name = "vec4f";
    static type init() { return type(); }
};
// An absent list and a list stored with no floats both give an empty vector; the presence flag of
// an O entry is what separates them.
struct FloatList
{
    using type = std::vector<float>;
    static constexpr const char* name = "floats";
    static type init() { return type(); }
};
// Inside this namespace the bare name Polygon means the kind itself, so the value type has to be
// spelled Ostrel::Polygon.
struct Polygon
{
    using type = Ostrel::Polygon;
    static constexpr const char* name = "polygon";
    static type init() { return type(); }
};
struct Char
{
    using type = wchar_t;
    static constexpr const char* name = "char";
    // The cast follows the width of wchar_t: where it has 16 bits the value becomes 0xFFFF, where
    // it has 32 bits every bit stays set, which is -1 if the type is signed. Compare against this
    // same cast expression, not against 0xFFFFFFFF, or the test fails on 16-bit platforms.
    static type init() { return static_cast<wchar_t>(0xFFFFFFFFu); }
};
} // namespace Kind

namespace SchemaDetail
{
// Builds one space-separated line. For owner "Rec", id 3, name "Size", kind "u32" and presence
// "optional" it appends "attribute Rec 3 Size u32 optional". The fields are not quoted or escaped,
// so none of them may contain a space if the line is to be split again.
inline void attribute(SchemaLines& lines, const char* owner, unsigned id, const char* name, const char* kind,
                      const char* presence)
{
    // The first literal is wrapped in std::string so that each + that follows joins text; two char
    // pointers can't be added.
    lines.push_back(std::string("attribute ") + owner + " " + std::to_string(id) + " " + name + " " + kind +
                    " " + presence);
}
// Serves both group forms, with `what` being "include" or "typed". An include group 4 of Meta_Item
// children in record "Rec" gives "include Rec 4 " followed by the child's recordName.
inline void group(SchemaLines& lines, const char* what, const char* owner, unsigned id, const char* element)
{
    lines.push_back(std::string(what) + " " + owner + " " + std::to_string(id) + " " + element);
}
// Carries the group id beside the type id so that the line can be matched to its "typed" line:
// type 2 of group 5 in "Rec", made as record "ItemB", gives "type Rec 5 2 ItemB".
inline void type(SchemaLines& lines, const char* owner, unsigned groupId, unsigned typeId, const char* record)
{
    lines.push_back(std::string("type ") + owner + " " + std::to_string(groupId) + " " +
                    std::to_string(typeId) + " " + record);
}
// Room reserved up front for an announced count: the rest grows with the elements actually read, so a
// hostile count allocates nothing before its elements are there.
constexpr uint32_t ReserveLimit = 256;
// What an element of a typed group costs at least, counted for every announced element before any is
// made: its owning pointer, the base record and the heap's own bookkeeping of the record's block.
template <class BaseRecord>
constexpr size_t TypedElementCost = sizeof(std::unique_ptr<BaseRecord>) + sizeof(BaseRecord) +
                                    2 * sizeof(void*);
} // namespace SchemaDetail
} // namespace Varnex

// Swallows an entry whatever its number of arguments, so that one pass over a table can pick out
// some letters and drop the rest. The dropped arguments are never compiled in that pass.
#define VARNEX_NONE(...)

// Members and accessors.
#define VARNEX_DECLARE_PLAIN(Id, Name, K)                                                                    \
public:                                                                                                      \
    const ::Varnex::Kind::K::type& get_##Name() const                                                        \
    {                                                                                                        \
        return m_##Name;                                                                                     \
    }                                                                                                        \
                                                                                                             \
protected:                                                                                                   \
    ::Varnex::Kind::K::type m_##Name = ::Varnex::Kind::K::init();

// Adds the flag to the plain declaration. It starts false and is raised by VARNEX_CASE_OPTIONAL;
// while it is false, get_<Name>() still returns a valid reference, to the kind's construction
// value.
#define VARNEX_DECLARE_OPTIONAL(Id, Name, K)                                                                 \
    VARNEX_DECLARE_PLAIN(Id, Name, K)                                                                        \
public:                                                                                                      \
    bool has_##Name() const                                                                                  \
    {                                                                                                        \
        return m_has_##Name;                                                                                 \
    }                                                                                                        \
                                                                                                             \
protected:                                                                                                   \
    bool m_has_##Name = false;

// The children are held by value, so Meta_<Element> has to be a complete type by the time the
// vector is used, and a reference to a child is lost when an append makes the vector grow. Element
// is pasted onto Meta_, so it has to be a bare name without a namespace.
#define VARNEX_DECLARE_INCLUDE(Id, Element)                                                                  \
public:                                                                                                      \
    const std::vector<Meta_##Element>& get_##Element() const                                                 \
    {                                                                                                        \
        return m_##Element;                                                                                  \
    }                                                                                                        \
                                                                                                             \
protected:                                                                                                   \
    std::vector<Meta_##Element> m_##Element;

// Pointers instead of values let one vector hold different records derived from BaseRecord without
// slicing them, and keep a record's address fixed while the vector grows. The elements are deleted
// through BaseRecord, which therefore needs a virtual destructor.
#define VARNEX_DECLARE_TYPED(Id, BaseRecord, Name)                                                           \
public:                                                                                                      \
    const std::vector<std::unique_ptr<BaseRecord>>& get_##Name() const                                       \
    {                                                                                                        \
        return m_##Name;                                                                                     \
    }                                                                                                        \
                                                                                                             \
protected:                                                                                                   \
    std::vector<std::unique_ptr<BaseRecord>> m_##Name;

// Hook cases.
#define VARNEX_CASE_PLAIN(Id, Name, K)                                                                       \
    case Id:                                                                                                 \
        return readAttribute_(body, size, position, m_##Name);

// The flag is raised only after the value has been read, so a failed read doesn't announce a value
// that never arrived. If the same id comes twice, the later value overwrites the earlier one and
// the flag stays true.
#define VARNEX_CASE_OPTIONAL(Id, Name, K)                                                                    \
    case Id:                                                                                                 \
        if (!readAttribute_(body, size, position, m_##Name))                                                 \
        {                                                                                                    \
            return false;                                                                                    \
        }                                                                                                    \
        m_has_##Name = true;                                                                                 \
        return true;

// The charge for the whole announced count comes before the vector is touched, so a count over the
// budget is refused without allocating. Clearing makes a repeated group replace the former
// elements instead of adding to them. The reservation is capped: a count of 10 reserves 10 places,
// a count of 1000 reserves 256 and the vector grows from there as elements are read.
#define VARNEX_CASE_PREPARE_INCLUDE(Id, Element)                                                             \
    case Id:                                                                                                 \
        if (!charge_(count, sizeof(Meta_##Element)))                                                         \
        {                                                                                                    \
            return false;                                                                                    \
        }                                                                                                    \
        m_##Element.clear();                                                                                 \
        m_##Element.reserve(std::min(count, ::Varnex::SchemaDetail::ReserveLimit));                          \
        return true;

// The concrete types are still unknown here, so each element is charged as if it were the base
// record. With 8-byte pointers and a BaseRecord of 40 bytes that is 8 + 40 + 16 = 64 bytes for
// each announced element; what a derived record takes beyond its base is not part of this figure.
#define VARNEX_CASE_PREPARE_TYPED(Id, BaseRecord, Name)                                                      \
    case Id:                                                                                                 \
        if (!charge_(count, ::Varnex::SchemaDetail::TypedElementCost<BaseRecord>))                           \
        {                                                                                                    \
            return false;                                                                                    \
        }                                                                                                    \
        m_##Name.clear();                                                                                    \
        m_##Name.reserve(std::min(count, ::Varnex::SchemaDetail::ReserveLimit));                             \
        return true;

// The child is appended first and then parsed in place, which saves a move of the finished record.
// When its parsing fails, the half-filled child stays at the end of the vector and the false
// result tells the caller. The reference from back() holds because nothing else is appended to
// this vector during the call.
#define VARNEX_CASE_ELEMENT(Id, Element)                                                                     \
    case Id:                                                                                                 \
        m_##Element.emplace_back();                                                                          \
        return parseChild_(m_##Element.back(), body, size, position);

// The switch sees the type id alone, so type ids have to be unique across all typed groups of one
// table; a repeated one is a duplicate case label and doesn't compile. The check ties the type to
// its group: if type 1 belongs to group 5 and arrives while m_typedGroup is 6, the element is
// refused and neither vector changes.
#define VARNEX_CASE_GENERATE(TypeId, Record, Name)                                                           \
    case TypeId:                                                                                             \
        if (m_typedGroup != typedGroupId_##Name)                                                             \
        {                                                                                                    \
            return false;                                                                                    \
        }                                                                                                    \
        return generateElement_<Record>(m_##Name, body, size, position);

// Schema lines.
#define VARNEX_SCHEMA_PLAIN(Id, Name, K)                                                                     \
    ::Varnex::SchemaDetail::attribute(lines, owner, Id, #Name, ::Varnex::Kind::K::name, "plain");
// Expands inside describeAttributes_ and relies on its parameter names `lines` and `owner`. The
// owner is the record being described, not the one whose table holds the entry, so an attribute
// inherited from a base is listed under the derived record's name.
#define VARNEX_SCHEMA_OPTIONAL(Id, Name, K)                                                                  \
    ::Varnex::SchemaDetail::attribute(lines, owner, Id, #Name, ::Varnex::Kind::K::name, "optional");
// Uses recordName instead of an owner: a group line belongs to the record whose own table lists
// the group. Only attributes are repeated for derived records.
#define VARNEX_SCHEMA_INCLUDE(Id, Element)                                                                   \
    ::Varnex::SchemaDetail::group(lines, "include", recordName, Id, Meta_##Element::recordName);
// The last field is the recordName of the base type; the group's own name from the table doesn't
// appear in the line, so renaming a typed group leaves the schema unchanged.
#define VARNEX_SCHEMA_TYPED(Id, BaseRecord, Name)                                                            \
    ::Varnex::SchemaDetail::group(lines, "typed", recordName, Id, BaseRecord::recordName);
// A Y entry knows its group by name only; the constant typedGroupId_<Name> turns that name back
// into the id that the line needs.
#define VARNEX_SCHEMA_TYPE(TypeId, Record, Name)                                                             \
    ::Varnex::SchemaDetail::type(lines, recordName, typedGroupId_##Name, TypeId, Record::recordName);
// Gives every typed group a compile-time id under its name, used by the type check on parsing and
// by the schema lines. A Y entry that names a group without a T entry fails to compile because
// this constant is missing.
#define VARNEX_SCHEMA_TYPED_ID(Id, BaseRecord, Name) static constexpr unsigned typedGroupId_##Name = Id;
// Descends into the child record at once, depth first. Nothing remembers the records already
// described, so a record held by two groups is written twice, and tables whose records contain
// each other in a circle would recurse without end.
#define VARNEX_SCHEMA_DESCRIBE_INCLUDE(Id, Element) Meta_##Element::describeSchema(lines);
// The base record gets its own block of lines even if no element is ever made as the bare base,
// because the "typed" line refers to it by name.
#define VARNEX_SCHEMA_DESCRIBE_TYPED(Id, BaseRecord, Name) BaseRecord::describeSchema(lines);
// Each concrete record writes a full block, including the attributes of its bases, so a reader of
// the schema needs no knowledge of the inheritance.
#define VARNEX_SCHEMA_DESCRIBE_TYPE(TypeId, Record, Name) Record::describeSchema(lines);

// Member visits: attributes with their presence, include groups, typed elements by their dynamic type.
#define VARNEX_VISIT_PLAIN(Id, Name, K) visitor.attribute(#Name, m_##Name, true);
// The member is passed even when it is absent, with false as the third argument; a visitor that
// ignores the flag would take the construction value for stored data.
#define VARNEX_VISIT_OPTIONAL(Id, Name, K) visitor.attribute(#Name, m_##Name, m_has_##Name);
// The whole vector goes to the visitor in one call, so it is up to the visitor to walk the
// children and call visitMembers on each.
#define VARNEX_VISIT_INCLUDE(Id, Element) visitor.include(#Element, m_##Element);
// For two elements the visitor sees beginTyped with 2, then twice beginElement, record, the
// members and endElement. An empty group gives beginTyped with 0 and nothing more, and no call
// marks the end of the group, so a visitor has to count by the announced size. Every pointer is
// dereferenced, so the vector must not hold null.
#define VARNEX_VISIT_TYPED(Id, BaseRecord, Name)                                                             \
    visitor.beginTyped(#Name, m_##Name.size());                                                              \
    for (size_t index_ = 0; index_ != m_##Name.size(); ++index_)                                             \
    {                                                                                                        \
        visitor.beginElement(#Name, index_);                                                                 \
        visitTypedElement_(visitor, *m_##Name[index_]);                                                      \
        visitor.endElement();                                                                                \
    }
// The tests run in table order and the first match returns, so where one listed record derives
// from another, the derived one has to be listed first, or it is visited as its base and its own
// members are left out. An element that matches no entry ends with record(nullptr).
#define VARNEX_VISIT_TYPE(TypeId, Record, Name)                                                              \
    if (const Record* record_ = dynamic_cast<const Record*>(&element))                                       \
    {                                                                                                        \
        visitor.record(Record::recordName);                                                                  \
        record_->visitMembers(visitor);                                                                      \
        return;                                                                                              \
    }

// The body of a record class: Self is the class, Qualified its name inside Quorbin, Base the record it
// derives from (Varnex::Metadata or a record with attributes of its own), TABLE its table macro.
#define VARNEX_RECORD(Self, Qualified, Base, TABLE)                                                          \
    TABLE(VARNEX_DECLARE_PLAIN, VARNEX_DECLARE_OPTIONAL, VARNEX_DECLARE_INCLUDE, VARNEX_DECLARE_TYPED,       \
          VARNEX_NONE)                                                                                       \
public:                                                                                                      \
    static constexpr const char* recordName = Qualified;                                                     \
    /* One line per record, attribute, group and type id, then the records the groups hold. */               \
    static void describeSchema(::Varnex::SchemaLines& lines)                                                 \
    {                                                                                                        \
        lines.push_back(std::string("record ") + recordName);                                                \
        describeAttributes_(lines, recordName);                                                              \
        TABLE(VARNEX_NONE, VARNEX_NONE, VARNEX_SCHEMA_INCLUDE, VARNEX_SCHEMA_TYPED, VARNEX_SCHEMA_TYPE)      \
        TABLE(VARNEX_NONE, VARNEX_NONE, VARNEX_SCHEMA_DESCRIBE_INCLUDE, VARNEX_SCHEMA_DESCRIBE_TYPED,        \
              VARNEX_SCHEMA_DESCRIBE_TYPE)                                                                   \
    }                                                                                                        \
                                                                                                             \
    /* Hands every member to the visitor in table order, the base record's first (see VARNEX_VISIT_*). */    \
    template <class Visitor> void visitMembers(Visitor& visitor) const                                       \
    {                                                                                                        \
        Base::visitMembers(visitor);                                                                         \
        TABLE(VARNEX_VISIT_PLAIN, VARNEX_VISIT_OPTIONAL, VARNEX_VISIT_INCLUDE, VARNEX_VISIT_TYPED,           \
              VARNEX_NONE)                                                                                   \
    }                                                                                                        \
                                                                                                             \
protected:                                                                                                   \
    template <class Visitor>                                                                                 \
    static void visitTypedElement_(Visitor& visitor, const ::Varnex::Metadata& element)                      \
    {                                                                                                        \
        static_cast<void>(element);                                                                          \
        TABLE(VARNEX_NONE, VARNEX_NONE, VARNEX_NONE, VARNEX_NONE, VARNEX_VISIT_TYPE)                         \
        visitor.record(nullptr);                                                                             \
    }                                                                                                        \
    TABLE(VARNEX_NONE, VARNEX_NONE, VARNEX_NONE, VARNEX_SCHEMA_TYPED_ID, VARNEX_NONE)                        \
    static void describeAttributes_(::Varnex::SchemaLines& lines, const char* owner)                         \
    {                                                                                                        \
        Base::describeAttributes_(lines, owner);                                                             \
        TABLE(VARNEX_SCHEMA_PLAIN, VARNEX_SCHEMA_OPTIONAL, VARNEX_NONE, VARNEX_NONE, VARNEX_NONE)            \
    }                                                                                                        \
    bool _parseAttribute(const uint8_t* body, size_t size, size_t& position, uint32_t id) override           \
    {                                                                                                        \
        switch (id)                                                                                          \
        {                                                                                                    \
            TABLE(VARNEX_CASE_PLAIN, VARNEX_CASE_OPTIONAL, VARNEX_NONE, VARNEX_NONE, VARNEX_NONE)            \
        default:                                                                                             \
            return Base::_parseAttribute(body, size, position, id);                                          \
        }                                                                                                    \
    }                                                                                                        \
    bool _prepareGroup(uint32_t id, uint32_t count) override                                                 \
    {                                                                                                        \
        switch (id)                                                                                          \
        {                                                                                                    \
            TABLE(VARNEX_NONE, VARNEX_NONE, VARNEX_CASE_PREPARE_INCLUDE, VARNEX_CASE_PREPARE_TYPED,          \
                  VARNEX_NONE)                                                                               \
        default:                                                                                             \
            return Base::_prepareGroup(id, count);                                                           \
        }                                                                                                    \
    }                                                                                                        \
    bool _parseGroupElement(const uint8_t* body, size_t size, size_t& position, uint32_t id) override        \
    {                                                                                                        \
        switch (id)                                                                                          \
        {                                                                                                    \
            TABLE(VARNEX_NONE, VARNEX_NONE, VARNEX_CASE_ELEMENT, VARNEX_NONE, VARNEX_NONE)                   \
        default:                                                                                             \
            return Base::_parseGroupElement(body, size, position, id);                                       \
        }                                                                                                    \
    }                                                                                                        \
    bool _parseGeneratedElement(const uint8_t* body, size_t size, size_t& position, uint32_t typeId)         \
        override                                                                                             \
    {                                                                                                        \
        switch (typeId)                                                                                      \
        {                                                                                                    \
            TABLE(VARNEX_NONE, VARNEX_NONE, VARNEX_NONE, VARNEX_NONE, VARNEX_CASE_GENERATE)                  \
        default:                                                                                             \
            return Base::_parseGeneratedElement(body, size, position, typeId);                               \
        }                                                                                                    \
    }                                                                                                        \
                                                                                                             \
public:
