// Buckets and arrays of reference-counted elements: CArray holds its
// elements changeable, CConstArray read-only.
#pragma once

#include <cstdint>

#include "base/container/Enum.h"
#include "base/container/SimpleArray.h"
#include "base/object/Base.h"
#include "base/object/Pointer.h"

namespace peru {

// Collects changeable elements. The interfaces inherit virtually, so an object that implements
// several of them has a single IBase among them. Getting from an IBase* back to an interface takes
// dynamic_cast, because static_cast cannot go down from a virtual base.
class IBucket : public virtual IBase {
public:
    virtual void add(IBase* element) = 0;
    // The static type of the argument picks the overload. An enumeration that is to be stored as
    // one element therefore has to be passed as IBase*, as TMultiEnum::addSub does with its
    // sub-enumerations.
    virtual void add(IEnum* enumeration) = 0;
    virtual bool remove(IBase* element) = 0;
    virtual void remove(IEnum* enumeration) = 0;
    virtual void clear() = 0;
    virtual int32_t getCount() const = 0;
    virtual bool contains(IBase* element) const = 0;
    virtual P<IEnum> enumerate() = 0;
    virtual P<IConstEnum> enumerateConst() = 0;
    virtual bool isEmpty() const = 0;
    virtual void removeAll() = 0;
    virtual void trimToCount() = 0;
};

class IArray : public virtual IBucket {
public:
    // Elements are compared by object pointer.
    using CompareFunction = int (*)(const P<IBase>* a, const P<IBase>* b, void* context);

    using IBucket::add;
    using IBucket::remove;
    // The using-declarations above are needed because declaring add and remove here hides the
    // overloads inherited from IBucket; without them a call with a plain element through an
    // IArray* would not compile.
    virtual void add(IArray* other) = 0;
    virtual void insert(int32_t index, IBase* element) = 0;
    virtual void insert(int32_t index, IEnum* enumeration) = 0;
    virtual void insert(int32_t index, IArray* other) = 0;
    virtual void insertBefore(IBase* existing, IBase* element) = 0;
    virtual void insertBefore(IBase* existing, IEnum* enumeration) = 0;
    virtual void insertBefore(IBase* existing, IArray* other) = 0;
    virtual void removeAt(int32_t index) = 0;
    virtual void remove(IArray* other) = 0;
    virtual void put(int32_t index, IBase* element) = 0;
    virtual void move(int32_t index, int32_t from) = 0;
    virtual int32_t indexOf(IBase* element) const = 0;
    virtual int32_t indexOf(int32_t start, IBase* element) const = 0;
    virtual void setCount(int32_t count) = 0;
    // A const array still hands out changeable elements; getConst is the read-only way. The raw
    // pointer holds no reference, so keep a P if the element has to outlast its slot.
    virtual IBase* get(int32_t index) const = 0;
    virtual void set(int32_t index, IBase* element) = 0;
    virtual P<IEnum> enumerateBackward() = 0;
    virtual P<IConstEnum> enumerateConstBackward() = 0;
    virtual const IBase* getConst(int32_t index) const = 0;
    virtual void sort(CompareFunction compare, void* context) = 0;
    // By the elements' own order (IComparable); nulls first ascending.
    virtual void sort(bool ascending) = 0;
};

// Mirrors IBucket for read-only elements without being related to it by inheritance, so neither
// can be passed where the other is expected. Enumerating gives an IConstEnum, which hands out PC
// handles only.
class IConstBucket : public virtual IBase {
public:
    virtual void add(const IBase* element) = 0;
    virtual void add(IConstEnum* enumeration) = 0;
    virtual bool remove(const IBase* element) = 0;
    virtual void remove(IConstEnum* enumeration) = 0;
    virtual void clear() = 0;
    virtual int32_t getCount() const = 0;
    virtual bool contains(const IBase* element) const = 0;
    virtual P<IConstEnum> enumerate() = 0;
    virtual bool isEmpty() const = 0;
    virtual void removeAll() = 0;
    virtual void trimToCount() = 0;
};

class IConstArray : public virtual IConstBucket {
public:
    using CompareFunction = int (*)(const PC<IBase>* a, const PC<IBase>* b, void* context);

    using IConstBucket::add;
    using IConstBucket::remove;
    virtual void insert(int32_t index, const IBase* element) = 0;
    virtual void insert(int32_t index, IConstEnum* enumeration) = 0;
    virtual void insert(int32_t index, IConstArray* other) = 0;
    // An IArray is not an IConstArray, so it needs its own overload. IArray has no counterpart
    // that takes an IConstArray, since that would turn read-only elements into changeable ones.
    virtual void insert(int32_t index, IArray* other) = 0;
    virtual void insertBefore(const IBase* existing, const IBase* element) = 0;
    virtual void insertBefore(const IBase* existing, IConstEnum* enumeration) = 0;
    virtual void insertBefore(const IBase* existing, IConstArray* other) = 0;
    virtual void insertBefore(const IBase* existing, IArray* other) = 0;
    virtual void removeAt(int32_t index) = 0;
    virtual void put(int32_t index, const IBase* element) = 0;
    virtual void move(int32_t index, int32_t from) = 0;
    virtual int32_t indexOf(const IBase* element) const = 0;
    virtual int32_t indexOf(int32_t start, const IBase* element) const = 0;
    virtual void setCount(int32_t count) = 0;
    virtual const IBase* get(int32_t index) const = 0;
    virtual void set(int32_t index, const IBase* element) = 0;
    virtual const IBase* getConst(int32_t index) const = 0;
    virtual void sort(CompareFunction compare, void* context) = 0;
    virtual void sort(bool ascending) = 0;
};

class CArray : public CObject, public virtual IArray {
public:
    using Storage = TCleaningSimpleArray<P<IBase>>;

    // Enumerators share the storage and read the live slots at every step.
    class CEnum : public CObject, public virtual IEnum {
    public:
        CEnum(const P<Storage>& storage, bool backward);
        bool hasMore() override;
        int32_t getCount() override;
        // Moves the same cursor as next(), so a caller may mix the two calls and the handle merely
        // gains const.
        PC<IBase> nextConst() override { return next(); }
        P<IBase> next() override;
        void reset() override;

    private:
        // A counted handle, so the slots stay alive while an enumerator is in use, even when the
        // CArray itself is gone.
        P<Storage> m_pStorage;
        int32_t m_nIndex;
        bool m_bBackward;
    };

    // Wraps a CEnum instead of deriving from it, so a cast from this object to IEnum fails and no
    // changeable handles can be had through it. Position, direction and count all belong to the
    // wrapped enumerator.
    class CConstEnum : public CObject, public virtual IConstEnum {
    public:
        CConstEnum(const P<Storage>& storage, bool backward) : m_enum(makeObject<CEnum>(storage, backward)) {}
        bool hasMore() override { return m_enum->hasMore(); }
        int32_t getCount() override { return m_enum->getCount(); }
        PC<IBase> nextConst() override;
        void reset() override { m_enum->reset(); }

    private:
        P<CEnum> m_enum;
    };

    CArray();

    void add(IBase* element) override;
    void add(IEnum* enumeration) override;
    void add(IArray* other) override;
    bool remove(IBase* element) override;
    void remove(IEnum* enumeration) override;
    void remove(IArray* other) override;
    void clear() override;
    // The number of slots in use, not the capacity; slots that hold null count as well.
    int32_t getCount() const override { return m_pStorage->m_array.m_nCount; }
    bool contains(IBase* element) const override { return indexOf(element) != -1; }
    P<IEnum> enumerate() override;
    P<IConstEnum> enumerateConst() override;
    bool isEmpty() const override { return getCount() == 0; }
    void removeAll() override { clear(); }
    void trimToCount() override;
    void insert(int32_t index, IBase* element) override;
    void insert(int32_t index, IEnum* enumeration) override;
    void insert(int32_t index, IArray* other) override;
    void insertBefore(IBase* existing, IBase* element) override;
    void insertBefore(IBase* existing, IEnum* enumeration) override;
    void insertBefore(IBase* existing, IArray* other) override;
    void removeAt(int32_t index) override;
    void put(int32_t index, IBase* element) override;
    void move(int32_t index, int32_t from) override;
    int32_t indexOf(IBase* element) const override { return indexOf(0, element); }
    int32_t indexOf(int32_t start, IBase* element) const override;
    // Shrinking empties the dropped slots, which gives up their references, but keeps the block.
    // With a count of 5 and a capacity of 10, setCount(2) clears slots 2 to 4 and the capacity
    // stays 10. A following setCount(7) brings slots 2 to 6 into use as null elements, so callers
    // must expect null from get after growing.
    void setCount(int32_t count) override { m_pStorage->setCount(count); }
    // The index is not checked and must be from 0 to the count less one; -1 has no special meaning
    // here.
    IBase* get(int32_t index) const override { return m_pStorage->m_array.m_pItems[index].get(); }
    // Replaces the handle in an existing slot and changes neither count nor capacity. With a count
    // of 3 the valid indexes are 0 to 2; to fill index 3, call setCount(4) first or add the
    // element.
    void set(int32_t index, IBase* element) override { m_pStorage->m_array.m_pItems[index] = element; }
    P<IEnum> enumerateBackward() override;
    P<IConstEnum> enumerateConstBackward() override;
    const IBase* getConst(int32_t index) const override { return get(index); }
    void sort(CompareFunction compare, void* context) override;
    void sort(bool ascending) override;

private:
    // Shared with the enumerators, so changes have to be made inside this object. Pointing the
    // member at a new storage would leave running enumerators on the old slots.
    P<Storage> m_pStorage;
};

// The read-only counterpart of CArray: its slots hold PC handles in a storage of another type, so
// the two classes cannot share slots. It enumerates forward only.
class CConstArray : public CObject, public virtual IConstArray {
public:
    using Storage = TCleaningSimpleArray<PC<IBase>>;

    class CConstEnum : public CObject, public virtual IConstEnum {
    public:
        explicit CConstEnum(const P<Storage>& storage) : m_pStorage(storage) {}
        // Compares with the live count at each call, so the answer can change. After three of
        // three elements the index is 3 and 3 < 3 is false; once a fourth is appended, 3 < 4 makes
        // it true again. If the count shrinks below the index, the enumeration simply ends.
        bool hasMore() override { return m_nIndex < m_pStorage->m_array.m_nCount; }
        int32_t getCount() override { return m_pStorage->m_array.m_nCount; }
        PC<IBase> nextConst() override;
        void reset() override { m_nIndex = 0; }

    private:
        P<Storage> m_pStorage;
        int32_t m_nIndex = 0;
    };

    CConstArray();

    void add(const IBase* element) override;
    void add(IConstEnum* enumeration) override;
    bool remove(const IBase* element) override;
    void remove(IConstEnum* enumeration) override;
    void clear() override;
    int32_t getCount() const override { return m_pStorage->m_array.m_nCount; }
    bool contains(const IBase* element) const override { return indexOf(element) != -1; }
    P<IConstEnum> enumerate() override;
    bool isEmpty() const override { return getCount() == 0; }
    void removeAll() override { clear(); }
    void trimToCount() override;
    void insert(int32_t index, const IBase* element) override;
    void insert(int32_t index, IConstEnum* enumeration) override;
    void insert(int32_t index, IConstArray* other) override;
    void insert(int32_t index, IArray* other) override;
    void insertBefore(const IBase* existing, const IBase* element) override;
    void insertBefore(const IBase* existing, IConstEnum* enumeration) override;
    void insertBefore(const IBase* existing, IConstArray* other) override;
    void insertBefore(const IBase* existing, IArray* other) override;
    void removeAt(int32_t index) override;
    void put(int32_t index, const IBase* element) override;
    void move(int32_t index, int32_t from) override;
    int32_t indexOf(const IBase* element) const override { return indexOf(0, element); }
    int32_t indexOf(int32_t start, const IBase* element) const override;
    void setCount(int32_t count) override { m_pStorage->setCount(count); }
    const IBase* get(int32_t index) const override { return m_pStorage->m_array.m_pItems[index].get(); }
    void set(int32_t index, const IBase* element) override { m_pStorage->m_array.m_pItems[index] = element; }
    // Elements are read-only here anyway, so this gives the same pointer as get; the name matches
    // the one in IArray.
    const IBase* getConst(int32_t index) const override { return get(index); }
    void sort(CompareFunction compare, void* context) override;
    void sort(bool ascending) override;

private:
    P<Storage> m_pStorage;
};

// Hands the new array back through the holder. Callers pass an empty P of the concrete class and
// convert to the interface afterwards, as newSubEnumList does.
void newCArray(P<CArray>& holder);
void newCConstArray(P<CConstArray>& holder);

}  // namespace peru
