#pragma once

// A subscriber of the data manager that keeps every signal it receives, in
// order, and answers whether it is selected as a test sets it.

#include "nukWebInterfaceTypes.h"

#include <functional>
#include <vector>

class TnukFakeSubscriber : public InukWebInterfaceSignals
{
public:
    struct TSignal
    {
        const void *Sender;
        TwisItemType Wit;
        int ID;
    };

    void WebInterfaceSignalChanged(const void *anObject, TwisItemType anItemType, int anID) override
    {
        Received.push_back({anObject, anItemType, anID});
        if (OnSignal)
            OnSignal();
    }
    bool WebInterfaceIsSelected() override { return Selected; }

    int Count(TwisItemType wit) const
    {
        int n = 0;
        for (const TSignal &s : Received)
            n += s.Wit == wit ? 1 : 0;
        return n;
    }
    // The latest signal of this kind, or null.
    const TSignal *Last(TwisItemType wit) const
    {
        for (auto it = Received.rbegin(); it != Received.rend(); ++it)
            if (it->Wit == wit)
                return &*it;
        return nullptr;
    }

    bool Selected = true;
    std::vector<TSignal> Received;
    std::function<void()> OnSignal;
};
