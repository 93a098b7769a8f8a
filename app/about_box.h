// The about box: the product, its version, its maker, the dates of the
// first and the last version and its web address.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace torvan {

// What the about box says, in one place.
struct TAboutText {
  static constexpr const char* ProductName = "Torvan";
  static constexpr const char* Version = "10.4";
  static constexpr const char* Maker = "Written by the Torvan developers";
  static constexpr const char* FirstVersion = "First version: 1999";
  static constexpr const char* LastVersion = "This version: 2026";
  static constexpr const char* Address = "https://torvan.example.org";
};

class TAboutBox final : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutBox(QWidget* parent = nullptr);

  QLabel* ProgramIcon;
  QLabel* ProductName;
  QLabel* Version;
  QLabel* Copyright;
  QLabel* Comments;
  QLineEdit* WebAddress;
  QPushButton* OKButton;
};

} // namespace torvan
