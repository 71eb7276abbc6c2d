#pragma once

class QObject;
class QString;

namespace vessa {

class CleanupItemList;

// What a screen reader finds in the painted item rows: the list, and in it one child per row
// with the item's name, its size as the value, the group's safety as the description, its
// checked state, and two actions: toggle the checkbox and reveal the item.
namespace CleanupItemListAccessible {

// Makes the list answer for itself; idempotent.
void install();
// Tells assistive technology what changed.
void rowsReset(CleanupItemList& list);
void checkedChanged(CleanupItemList& list, int row);
void focusMoved(CleanupItemList& list, int row);
// The action that reveals a row's item, beside the standard toggle action.
QString revealActionName();

}  // namespace CleanupItemListAccessible
}  // namespace vessa
