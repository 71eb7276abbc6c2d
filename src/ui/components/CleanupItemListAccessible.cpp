/*
 * Gives the painted item list an accessibility tree. A factory, installed once, makes a list
 * interface for each CleanupItemList, and that interface makes one row interface per row on
 * demand, registers it and keeps its id by row index. Row interfaces read the name, the formatted
 * size, the safety text and the selection state from the list's rows each time they are asked, and
 * send their actions back to the list's toggle and reveal. rowsReset drops the cached row
 * interfaces and announces a reorder; checkedChanged and focusMoved announce changes to one row,
 * and only while accessibility is active.
 */
#include "ui/components/CleanupItemListAccessible.h"

#include "model/Localization.h"
#include "probes/ByteCountFormatter.h"
#include "ui/components/CleanupItemList.h"

#include <QAccessibleWidget>
#include <QPointer>

#include <map>

namespace vessa::CleanupItemListAccessible {
namespace {

// Holds only a guarded pointer to the list and a row index, and caches nothing about the row, so
// it goes invalid as soon as the list is destroyed or the index falls past the end of the rows.
// object() is null because rows are not QObjects.
class RowInterface final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    RowInterface(CleanupItemList* list, int row) : list_(list), row_(row) {}

    bool isValid() const override { return list_ && row_ < int(list_->rows().size()); }
    QObject* object() const override { return nullptr; }
    // A row has no window of its own; it reports the native window of the list's top-level widget.
    QWindow* window() const override { return list_ ? list_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(list_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::CheckBox; }

    QString text(QAccessible::Text kind) const override
    {
        if (!isValid()) return {};
        const auto& row = list_->rows()[size_t(row_)];
        switch (kind) {
            case QAccessible::Name: return row.name;
            // The value is the byte count turned into text by the shared formatter, the same as
            // the size column shows.
            case QAccessible::Value: return sharedByteCountFormatter().string(row.size);
            case QAccessible::Description: return list_->safetyText();
            default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        if (!isValid()) return {};
        const QRect local = list_->rowRect(row_);
        return QRect(list_->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const auto& row = list_->rows()[size_t(row_)];
        state.checkable = true;
        state.checked = row.isSelected;
        state.disabled = row.isSelectionDisabled;
        state.focusable = true;
        // Focused only while the list holds keyboard focus and this row is its current row;
        // otherwise no row reports focus.
        state.focused = list_->hasFocus() && list_->currentRow() == row_;
        state.invisible = !list_->isVisible();
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Only the action interface is offered; every other interface type gets null.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        if (!isValid()) return {};
        QStringList names;
        // The toggle action is listed only for rows whose selection is enabled; reveal is always
        // listed, so a disabled row offers just the reveal action.
        if (!list_->rows()[size_t(row_)].isSelectionDisabled) names << toggleAction();
        names << revealActionName();
        return names;
    }

    QString localizedActionDescription(const QString& name) const override
    {
        // Reveal is a custom action and needs its own localized description; standard action names
        // fall back to Qt's descriptions.
        if (name == revealActionName()) return Localization::text(QStringLiteral("a11y.revealInFinder"));
        return QAccessibleActionInterface::localizedActionDescription(name);
    }

    void doAction(const QString& name) override
    {
        if (!isValid()) return;
        // The standard press action is treated like toggle, so clients that only know press can
        // still tick the checkbox.
        if (name == toggleAction() || name == pressAction()) list_->toggle(row_);
        if (name == revealActionName()) list_->reveal(row_);
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<CleanupItemList> list_;
    int row_;
};

class ListInterface final : public QAccessibleWidget {
public:
    explicit ListInterface(CleanupItemList* list) : QAccessibleWidget(list, QAccessible::List) {}
    // Deleting the list's interface also unregisters every row interface it made.
    ~ListInterface() override { forget(); }

    CleanupItemList* list() const { return static_cast<CleanupItemList*>(widget()); }

    int childCount() const override { return int(list()->rows().size()); }

    // Row interfaces are made lazily and registered with QAccessible; the id kept in children_
    // makes a repeat query for the same index return the same object. children_ is mutable because
    // this const method fills it.
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount()) return nullptr;
        const auto found = children_.find(index);
        if (found != children_.end()) return QAccessible::accessibleInterface(found->second);
        auto* row = new RowInterface(list(), index);
        children_[index] = QAccessible::registerAccessibleInterface(row);
        return row;
    }

    // Only rows that were already asked for are searched; a row interface must have come from
    // child(), so any other interface gets -1.
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (const auto& [index, id] : children_) {
            if (QAccessible::accessibleInterface(id) == child) return index;
        }
        return -1;
    }

    // x and y are global coordinates. They are mapped into the list and the rows are scanned in
    // order; the first row whose rectangle holds the point is returned, and its interface is made
    // if it did not exist yet.
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint local = list()->mapFromGlobal(QPoint(x, y));
        for (int index = 0; index < childCount(); ++index) {
            if (list()->rowRect(index).contains(local)) return child(index);
        }
        return nullptr;
    }

    // No focus child unless the list has focus and a current row exists.
    QAccessibleInterface* focusChild() const override
    {
        const auto current = list()->currentRow();
        return list()->hasFocus() && current ? child(*current) : nullptr;
    }

    // Rows come and go with the list: the interfaces made for the old ones are dropped.
    void forget()
    {
        // Deleting by id unregisters each interface, so later lookups of those ids find nothing.
        for (const auto& [index, id] : children_) QAccessible::deleteAccessibleInterface(id);
        children_.clear();
    }

private:
    mutable std::map<int, QAccessible::Id> children_;
};

// The class name is ignored: any object that casts to CleanupItemList gets a ListInterface; other
// objects are left to the remaining factories.
QAccessibleInterface* factory(const QString&, QObject* object)
{
    if (auto* list = qobject_cast<CleanupItemList*>(object)) return new ListInterface(list);
    return nullptr;
}

ListInterface* listInterface(CleanupItemList& list)
{
    // QAccessible keeps one interface per widget and makes it through the factory above, which is
    // what the static_cast relies on.
    return static_cast<ListInterface*>(QAccessible::queryAccessibleInterface(&list));
}

}  // namespace

void install()
{
    // A function-local static is initialised exactly once, so repeated calls install the factory a
    // single time.
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    (void)installed;
}

void rowsReset(CleanupItemList& list)
{
    // The cached row interfaces are dropped even when accessibility is off, so an index never
    // keeps pointing at a row from an older set.
    if (auto* interface = listInterface(list)) interface->forget();
    if (!QAccessible::isActive()) return;
    QAccessibleEvent event(&list, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
}

void checkedChanged(CleanupItemList& list, int row)
{
    if (!QAccessible::isActive()) return;
    // In a state-change event the set flags name what changed, not the new value; clients read the
    // new checked state from the row itself.
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(&list, changed);
    // The child is the row's index, which ListInterface::child maps back to the row interface.
    event.setChild(row);
    QAccessible::updateAccessibility(&event);
}

void focusMoved(CleanupItemList& list, int row)
{
    if (!QAccessible::isActive()) return;
    QAccessibleEvent event(&list, QAccessible::Focus);
    event.setChild(row);
    QAccessible::updateAccessibility(&event);
}

QString revealActionName()
{
    // A fixed identifier that is never translated; its user-facing description comes from
    // localizedActionDescription.
    return QStringLiteral("reveal");
}

}  // namespace vessa::CleanupItemListAccessible
