// An enumeration that reads a scanning enumeration to its end on the first next and hands
// its items out in ascending order of their order value.
#pragma once

#include <algorithm>
#include <deque>
#include <exception>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "engine/core/Error.h"
#include "engine/core/ForeignErrors.h"

namespace reelforge {

// Interface: the enumeration interface offered; Scan: the scanning class wrapped (nextItem
// gives P<ItemClass>); Item: the item interface; ItemClass: the item class (getOrder).
template <class Interface, class Scan, class Item, class ItemClass>
class TSortedEnumeration : public peru::CObject, public virtual Interface {
public:
    explicit TSortedEnumeration(peru::P<Scan> inner) : m_pInner(std::move(inner)) {}

    void reset() override {
        m_queue.clear();
        m_bFilled = false;
    }

    // Null at the end. The application calls it: what goes wrong while filling becomes the
    // last error and ends the list.
    peru::P<Item> next() override {
        if (!m_bFilled) {
            m_bFilled = true;
            try {
                fill();
            } catch (...) {
                m_queue.clear();
                try {
                    setLastError(toEngineError(std::current_exception()));
                } catch (...) {
                    // not even the error fits: the previous last error stays
                }
            }
        }
        if (m_queue.empty()) return nullptr;
        peru::P<Item> first = std::move(m_queue.front());
        m_queue.pop_front();
        return first;
    }

private:
    void fill() {
        m_pInner->reset();
        while (peru::P<ItemClass> item = m_pInner->nextItem()) m_queue.push_back(std::move(item));
        // Equal orders keep the order of the scan.
        std::stable_sort(m_queue.begin(), m_queue.end(), [](const peru::P<ItemClass>& a, const peru::P<ItemClass>& b) {
            return a->getOrder() < b->getOrder();
        });
    }

    peru::P<Scan> m_pInner;
    std::deque<peru::P<ItemClass>> m_queue;
    bool m_bFilled = false;
};

}  // namespace reelforge
