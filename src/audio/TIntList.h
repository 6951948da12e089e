#pragma once
// A list of 32-bit integers remembering the index found by the last indexOf.
#include <QList>
#include <cstdint>

class TIntList {
public:
    void Add(int32_t value) { Items.append(value); }
    int indexOf(int32_t value)
    {
        lastind = Items.indexOf(value);
        return lastind;
    }
    int32_t GetValue(int index) const { return Items.at(index); }
    void Delete(int index) { Items.removeAt(index); }
    void Clear() { Items.clear(); }
    int Count() const { return int(Items.size()); }

    int32_t lastind = -1;

private:
    QList<int32_t> Items;
};
