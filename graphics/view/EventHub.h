// Notifications of the canvas windows: a plain event carrying an id, a
// value and the object it is about, and hubs that hand it to every handler
// subscribed for that id. A hub calls its subscribers directly, in the order
// they subscribed; nothing goes through the toolkit's queue.
#pragma once

#include <cstddef>
#include <type_traits>
#include <vector>

#include <wx/event.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"

namespace graphics {
class CGraphicBase;
}

namespace graphics::components {

class CNotifyEvent : public wxEvent {
public:
    explicit CNotifyEvent(int id = 0, long value = 0, graphics::CGraphicBase* object = nullptr)
        : wxEvent(id, wxEVT_NULL), m_nValue(value), m_pObject(object) {}
    wxEvent* Clone() const override { return new CNotifyEvent(*this); }

    long getValue() const { return m_nValue; }
    void setValue(long value) { m_nValue = value; }
    // An element, a control or null; not counted.
    graphics::CGraphicBase* getObject() const { return m_pObject; }
    void setObject(graphics::CGraphicBase* object) { m_pObject = object; }

private:
    long m_nValue;
    graphics::CGraphicBase* m_pObject;
};

using NotifyMethod = void (wxEvtHandler::*)(CNotifyEvent&);

template <class Method, class Event>
class CEventHubBase : public peru::CObject {
public:
    struct SSubscription {
        Method method;
        wxEvtHandler* target;
        // -1 takes every id.
        int id;
    };

    // The hub's own handler, for hosts that want to route toolkit events to it.
    class CHubConnector : public wxEvtHandler {
    public:
        explicit CHubConnector(CEventHubBase* hub) : m_pHub(hub) {}
        CEventHubBase* getHub() const { return m_pHub; }

    private:
        CEventHubBase* m_pHub;
    };

    CEventHubBase() : m_pConnector(new CHubConnector(this)) {}
    ~CEventHubBase() override { delete m_pConnector; }
    CEventHubBase(const CEventHubBase&) = delete;
    CEventHubBase& operator=(const CEventHubBase&) = delete;

    // The target must stay alive while subscribed; it unsubscribes before it goes.
    void subscribe(Method method, wxEvtHandler* target, int id = -1) {
        if (!target) return;
        m_subscriptions.push_back({method, target, id});
    }
    template <class Handler, class Arg,
              class = std::enable_if_t<std::is_base_of_v<wxEvtHandler, Handler> &&
                                       !std::is_same_v<void (Handler::*)(Arg&), Method>>>
    void subscribe(void (Handler::*method)(Arg&), Handler* target, int id = -1) {
        subscribe(static_cast<Method>(method), static_cast<wxEvtHandler*>(target), id);
    }
    // Every subscription of the target; safe while the hub fires.
    void unsubscribe(wxEvtHandler* target) {
        for (SSubscription& subscription : m_subscriptions) {
            if (subscription.target == target) subscription.target = nullptr;
        }
        if (m_nFiring == 0) compact();
    }
    size_t getSubscriptionCount() const {
        size_t count = 0;
        for (const SSubscription& subscription : m_subscriptions) count += subscription.target ? 1 : 0;
        return count;
    }

    // Subscriptions made while it fires wait for the next event.
    void fire(Event& event) {
        // A handler may drop the last reference to the hub.
        const peru::P<CEventHubBase> keep(this);
        ++m_nFiring;
        const size_t count = m_subscriptions.size();
        for (size_t i = 0; i < count; ++i) {
            const SSubscription subscription = m_subscriptions[i];
            if (!subscription.target || !subscription.method) continue;
            if (subscription.id != -1 && subscription.id != event.GetId()) continue;
            (subscription.target->*subscription.method)(event);
        }
        if (--m_nFiring == 0) compact();
    }

    CHubConnector* getConnector() const { return m_pConnector; }

private:
    void compact() {
        std::vector<SSubscription> kept;
        for (const SSubscription& subscription : m_subscriptions) {
            if (subscription.target) kept.push_back(subscription);
        }
        m_subscriptions.swap(kept);
    }

    std::vector<SSubscription> m_subscriptions;
    CHubConnector* m_pConnector;
    int m_nFiring = 0;
};

template <class Method, class Event>
class CEventHub : public CEventHubBase<Method, Event> {};

template <class Method, class Event>
class CCustomEventHub : public CEventHub<Method, Event> {};

using CNotifyHub = CCustomEventHub<NotifyMethod, CNotifyEvent>;

}  // namespace graphics::components
