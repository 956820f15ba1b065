#include "Models/HavokPickupObject.h"

std::vector<CHavokPickupObject*> CHavokPickupObject::removedList;

void CHavokPickupObject::clearRemovedList() {
    for (CHavokPickupObject* p : removedList) delete p;
    removedList.clear();
}
