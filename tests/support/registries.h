// Empties a resource registry between tests: deletes its items and frees its array. The array must not
// outlive the test when it came from the system heap, which the next engine start-up empties.
#pragma once
#include "Common/ResourceStorage.h"

#include <vector>

template <class T> void emptyRegistry() {
    for (T* item : CResourceStorage<T>::instance.data) delete item;
    std::vector<T*>().swap(CResourceStorage<T>::instance.data);
}
