/*
 * Keeps a list of registered resource tables and searches it by id, table by table in the order
 * they were added. The first match wins, so an id repeated in a later table is not reached. Every
 * finder returns null for an unknown id, and otherwise a pointer straight into the registered
 * table.
 */
#include "resources.h"

#include <vector>

namespace {

std::vector<const AfxResourceTable*>& Tables()
{
    // Built on first use, because tables register from static initialisers in other files, whose
    // order is not fixed.
    static std::vector<const AfxResourceTable*> tables;
    return tables;
}

template <typename T>
const T* FindById(const T* items, int count, UINT id)
{
    for (int i = 0; i < count; ++i) {
        if (items[i].id == id)
            return &items[i];
    }
    return nullptr;
}

}  // namespace

void AfxAddResourceTable(const AfxResourceTable* table)
{
    // Only the pointer is kept, so the table must live as long as lookups are made.
    Tables().push_back(table);
}

const char* AfxFindStringResource(UINT id)
{
    for (const AfxResourceTable* table : Tables()) {
        if (const AfxStringResource* found = FindById(table->strings, table->stringCount, id))
            return found->text;
    }
    return nullptr;
}

const AfxDialogTemplate* AfxFindDialogTemplate(UINT id)
{
    for (const AfxResourceTable* table : Tables()) {
        // Dialogs are an array of pointers, unlike the other kinds, so FindById does not fit.
        for (int i = 0; i < table->dialogCount; ++i) {
            if (table->dialogs[i]->id == id)
                return table->dialogs[i];
        }
    }
    return nullptr;
}

const AfxMenuResource* AfxFindMenu(UINT id)
{
    for (const AfxResourceTable* table : Tables()) {
        if (const AfxMenuResource* found = FindById(table->menus, table->menuCount, id))
            return found;
    }
    return nullptr;
}

const AfxAcceleratorTable* AfxFindAccelerators(UINT id)
{
    for (const AfxResourceTable* table : Tables()) {
        if (const AfxAcceleratorTable* found = FindById(table->accelerators, table->acceleratorCount, id))
            return found;
    }
    return nullptr;
}

const AfxIconResource* AfxFindIcon(UINT id)
{
    for (const AfxResourceTable* table : Tables()) {
        if (const AfxIconResource* found = FindById(table->icons, table->iconCount, id))
            return found;
    }
    return nullptr;
}
