// The persons marked in the people view while multi-select is on (also read by the contact-merge dialog).
#pragma once

#include "model/ItemSelection.h"

namespace murvel {

class PeopleCellData;

class PeopleSelection : public ItemSelection<PeopleCellData> {
public:
    bool isPersonSelected(const ItemPtr& person) const { return contains(person); }
    void togglePerson(const ItemPtr& person) { toggle(person); }
    void enumeratePeopleUsingBlock(const Block& block) const { enumerate(block); }
    const Set& selectedPersons() const { return items(); }
    void setSelectedPersons(Set persons) { setItems(std::move(persons)); }
};

}  // namespace murvel
