/*
 * Builds the about dialog wholly in its constructor: a picture beside a column of labels, a
 * read-only address line below them and an OK button at the bottom right. The widgets are made
 * first as children of the dialog, then the layouts place them. The texts come from TAboutText, so
 * changing a version or a date needs no change here.
 */
#include "app/about_box.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace torvan {

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About"));
  ProgramIcon = new QLabel(this);
  ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
  // The program's own icon when it has one, else the platform's picture
  // of a computer.
  QIcon icon = QApplication::windowIcon();
  if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_ComputerIcon);
  QPixmap picture = icon.pixmap(48, 48);
  // A QIcon hands out a picture no larger than the sizes it holds: from an icon of 32 by 32, the
  // request for 48 gives 32, which is enlarged here.
  if (picture.width() < 48)
    picture = picture.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  ProgramIcon->setPixmap(picture);
  ProgramIcon->setAlignment(Qt::AlignTop);

  ProductName = new QLabel(QString::fromLatin1(TAboutText::ProductName), this);
  ProductName->setObjectName(QStringLiteral("ProductName"));
  QFont big = ProductName->font();
  // The size is relative to the platform's font: 9 points become 15.
  big.setPointSize(big.pointSize() + 6);
  big.setBold(true);
  ProductName->setFont(big);
  Version = new QLabel(QString::fromLatin1(TAboutText::Version), this);
  Version->setObjectName(QStringLiteral("Version"));
  Copyright = new QLabel(QString::fromLatin1(TAboutText::Maker), this);
  Copyright->setObjectName(QStringLiteral("Copyright"));
  Comments = new QLabel(QString::fromLatin1(TAboutText::FirstVersion) + QLatin1Char('\n') +
                            QString::fromLatin1(TAboutText::LastVersion),
                        this);
  Comments->setObjectName(QStringLiteral("Comments"));
  WebAddress = new QLineEdit(QString::fromLatin1(TAboutText::Address), this);
  WebAddress->setObjectName(QStringLiteral("WebAddress"));
  // The address can be selected and copied, but not edited.
  WebAddress->setReadOnly(true);
  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setDefault(true);

  auto* texts = new QVBoxLayout;
  texts->addWidget(ProductName);
  texts->addWidget(Version);
  texts->addSpacing(8);
  texts->addWidget(Copyright);
  texts->addWidget(Comments);
  auto* top = new QHBoxLayout;
  top->addWidget(ProgramIcon);
  top->addSpacing(12);
  // The stretch of 1 gives the texts the extra width when the dialog is widened.
  top->addLayout(texts, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(OKButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(WebAddress);
  layout->addLayout(bottom);
  setMinimumWidth(320);

  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  OKButton->setFocus();
}

} // namespace torvan
