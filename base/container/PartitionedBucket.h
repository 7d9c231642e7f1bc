// A bucket divided into named partitions; the null name means all of them.
#pragma once

#include <cstdint>

#include "base/container/Array.h"
#include "base/container/ValueList.h"

namespace peru {

// Every operation takes the partition name first. An element may sit in several partitions, and
// under the null name getCount then counts it once for each.
class IPartitionedBucket : public virtual IBase {
public:
    virtual void add(const String& partition, IBase* element) = 0;
    virtual void add(const String& partition, IEnum* enumeration) = 0;
    // True when at least one of the selected partitions held the element; the null name removes it
    // from all of them.
    virtual bool remove(const String& partition, IBase* element) = 0;
    virtual void remove(const String& partition, IEnum* enumeration) = 0;
    virtual void clear(const String& partition) = 0;
    virtual int32_t getCount(const String& partition) const = 0;
    virtual bool contains(const String& partition, IBase* element) const = 0;
    virtual P<IEnum> enumerate(const String& partition) const = 0;
    virtual P<IConstEnum> enumerateConst(const String& partition) const = 0;
    virtual bool isEmpty(const String& partition) const = 0;
    virtual void removeAll(const String& partition) = 0;
    virtual void trimToCount(const String& partition) = 0;
};

// Adding is what creates a partition; looking up, counting or enumerating an unknown name leaves
// the set of partitions as it was.
class CPartitionedBucket : public CObject, public virtual IPartitionedBucket {
public:
    CPartitionedBucket() : m_partitions(true) {}

    void add(const String& partition, IBase* element) override;
    void add(const String& partition, IEnum* enumeration) override;
    bool remove(const String& partition, IBase* element) override;
    void remove(const String& partition, IEnum* enumeration) override;
    void clear(const String& partition) override;
    int32_t getCount(const String& partition) const override;
    bool contains(const String& partition, IBase* element) const override;
    P<IEnum> enumerate(const String& partition) const override;
    P<IConstEnum> enumerateConst(const String& partition) const override;
    bool isEmpty(const String& partition) const override;
    void removeAll(const String& partition) override { clear(partition); }
    void trimToCount(const String& partition) override;

private:
    // Returns a borrowed pointer, or null when no array is stored under the name.
    IArray* find(const String& partition) const;
    // Used by the add methods only, since it stores a new array when the name is unknown.
    IArray* findOrAdd(const String& partition);
    // The partitions a name selects: one, or all for the null name.
    std::vector<P<IArray>> select(const String& partition) const;

    // Maps each partition name to its IArray. Values have to be arrays: find casts them, and
    // anything else would look like a missing partition.
    CValueList m_partitions;
};

}  // namespace peru
