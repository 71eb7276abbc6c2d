#include "ui/settings/AcknowledgementsDialog.h"

#include "model/Localization.h"
#include "ui/components/CapsuleLabel.h"
#include "ui/components/Theme.h"
#include "ui/components/WindowTitle.h"
#include "ui/settings/ThirdPartyAcknowledgement.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vessa {

namespace {

QLabel* plainLabel(const QString& text, TextStyle style, Hierarchy level, QWidget* parent,
                   QFont::Weight weight = QFont::Normal)
{
    auto* label = Theme::plainLabel(text, style, Theme::hierarchical(level), parent);
    // The font is replaced only for a non-normal weight, so regular labels keep exactly the font
    // the theme gave them.
    if (weight != QFont::Normal) label->setFont(Theme::font(style, weight));
    return label;
}

QWidget* acknowledgementRow(const ThirdPartyAcknowledgement& item, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(12);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(plainLabel(item.name, TextStyle::body, Hierarchy::primary, row, QFont::DemiBold));
    auto* copyright = plainLabel(item.copyright, TextStyle::caption, Hierarchy::secondary, row);
    copyright->setWordWrap(true);
    texts->addWidget(copyright);
    texts->addStretch(1);
    layout->addLayout(texts, 1);
    layout->addSpacing(8);

    auto* badge = new CapsuleLabel(row);
    // Plain text format keeps a licence name containing markup characters from being rendered as
    // HTML.
    badge->setTextFormat(Qt::PlainText);
    badge->setText(item.licenseName);
    badge->setFont(Theme::font(TextStyle::caption, QFont::Medium));
    badge->setContentsMargins(8, 3, 8, 3);
    badge->setFill(Theme::hierarchical(Hierarchy::quaternary));
    badge->setObjectName(QStringLiteral("licenseBadge"));
    layout->addWidget(badge, 0, Qt::AlignTop);
    return row;
}

}  // namespace

AcknowledgementsDialog::AcknowledgementsDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("acknowledgements"));
    setWindowTitle(WindowTitle::of(Localization::text(QStringLiteral("settings.about.acknowledgements"))));
    setModal(true);
    setMinimumSize(420, 320);
    resize(640, 520);

    auto* layout = new QVBoxLayout(this);
    pages_ = new QStackedWidget(this);
    // The order of these two calls fixes the stack indexes 0 and 1 that showList and showDetail
    // switch between.
    pages_->addWidget(makeListPage());
    pages_->addWidget(makeDetailPage());
    layout->addWidget(pages_, 1);

    auto* buttons = new QDialogButtonBox(this);
    auto* done = buttons->addButton(Localization::text(QStringLiteral("settings.about.done")),
                                    QDialogButtonBox::AcceptRole);
    done->setObjectName(QStringLiteral("doneButton"));
    // Done carries the accept role, so pressing it closes the dialog through accept().
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

QWidget* AcknowledgementsDialog::makeListPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plainLabel(Localization::text(QStringLiteral("settings.about.acknowledgements")),
                                 TextStyle::title3, Hierarchy::primary, page, QFont::DemiBold));

    list_ = new QListWidget(page);
    list_->setObjectName(QStringLiteral("acknowledgementList"));
    // Items are appended in the order of all(), so list row n is entry n of all(), which
    // showDetail relies on.
    for (const auto& item : ThirdPartyAcknowledgement::all()) {
        auto* entry = new QListWidgetItem(list_);
        QWidget* row = acknowledgementRow(item, list_);
        // The item itself shows no text because the row widget covers it, so the name is set as
        // accessible text for screen readers.
        entry->setData(Qt::AccessibleTextRole, item.name);
        list_->setItemWidget(entry, row);
    }
    // A row is as tall as its copyright wraps at the list's real width, worked out again
    // whenever that width changes.
    list_->viewport()->installEventFilter(this);
    // Gives rows their first size hints at the viewport's current width; when the dialog is shown
    // at its real size, the resize filter runs this again.
    layOutRows();
    // Keyboard activation or double-click, and a single click, both open the detail for the item's
    // row.
    connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { showDetail(list_->row(item)); });
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { showDetail(list_->row(item)); });
    layout->addWidget(list_, 1);
    return page;
}

void AcknowledgementsDialog::layOutRows()
{
    // The viewport's width is used rather than the list's, so the frame and any vertical scroll
    // bar are excluded from the wrapping width.
    const int width = list_->viewport()->width();
    for (int index = 0; index < list_->count(); ++index) {
        QListWidgetItem* entry = list_->item(index);
        QWidget* row = list_->itemWidget(entry);
        if (!row) continue;
        const int height = row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height();
        // The height never drops below the row's minimum size hint, so a row is never clipped.
        const QSize hint(width, std::max(height, row->minimumSizeHint().height()));
        // A hint is set only when it differs, which avoids needless relayouts of the list on every
        // resize event.
        if (entry->sizeHint() != hint) entry->setSizeHint(hint);
    }
}

bool AcknowledgementsDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Only resizes of the list viewport trigger a relayout; the base handler's result is returned,
    // so the event is not swallowed and still reaches the viewport.
    if (list_ && watched == list_->viewport() && event->type() == QEvent::Resize) layOutRows();
    return QDialog::eventFilter(watched, event);
}

QWidget* AcknowledgementsDialog::makeDetailPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    auto* back = new QPushButton(Localization::text(QStringLiteral("settings.about.back")), page);
    back->setObjectName(QStringLiteral("backButton"));
    connect(back, &QPushButton::clicked, this, &AcknowledgementsDialog::showList);
    layout->addWidget(back, 0, Qt::AlignLeft);

    auto* heading = new QVBoxLayout;
    heading->setSpacing(6);
    detailName_ = plainLabel(QString(), TextStyle::title3, Hierarchy::primary, page, QFont::DemiBold);
    detailName_->setObjectName(QStringLiteral("detailName"));
    detailCopyright_ = plainLabel(QString(), TextStyle::subheadline, Hierarchy::secondary, page);
    detailCopyright_->setWordWrap(true);
    heading->addWidget(detailName_);
    heading->addWidget(detailCopyright_);
    layout->addLayout(heading);

    detailLicense_ = new QPlainTextEdit(page);
    detailLicense_->setObjectName(QStringLiteral("licenseText"));
    detailLicense_->setReadOnly(true);
    // The texts are wrapped by their authors; a second wrap would break every line in two.
    detailLicense_->setLineWrapMode(QPlainTextEdit::NoWrap);
    detailLicense_->setFont(Theme::font(TextStyle::callout));
    // Mouse and keyboard selection are both enabled so the read-only licence text can be marked
    // and copied.
    detailLicense_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(detailLicense_, 1);
    return page;
}

void AcknowledgementsDialog::showDetail(int row)
{
    const auto& items = ThirdPartyAcknowledgement::all();
    // A row outside all() is ignored and leaves the current page and title unchanged.
    if (row < 0 || row >= static_cast<int>(items.size())) return;
    const auto& item = items[static_cast<size_t>(row)];
    detailName_->setText(item.name);
    detailCopyright_->setText(item.copyright);
    detailLicense_->setPlainText(item.licenseBody());
    // The window title follows the chosen entry while the detail page is showing, and showList
    // restores the general title.
    setWindowTitle(WindowTitle::of(item.name));
    pages_->setCurrentIndex(1);
}

void AcknowledgementsDialog::showList()
{
    setWindowTitle(WindowTitle::of(Localization::text(QStringLiteral("settings.about.acknowledgements"))));
    pages_->setCurrentIndex(0);
}

}  // namespace vessa
