#include "app/designer_install.h"

#include <QApplication>
#include <QPointer>

#include "app/seams.h"
#include "forms/designer_window.h"
#include "ui/guarded.h"
#include "workspace/settings.h"

namespace torvan {

namespace {

QPointer<TFDesign>& Designer() {
  static QPointer<TFDesign> designer;
  return designer;
}

void Keep(const TDesignerState& s) {
  TCFG& c = CFG();
  c.DesignerText = s.Text;
  c.DesignerLeft = s.Left;
  c.DesignerTop = s.Top;
  c.DesignerWidth = s.Width;
  c.DesignerHeight = s.Height;
}

void ShowFormDesigner() {
  QPointer<TFDesign>& d = Designer();
  if (!d) {
    d = new TFDesign(CFG().FontCharset);
    d->OnStore = Keep;
    // Exports count in the settings record.
    d->OnExport = [] { ++CFG().UpdateWord2; };
  }
  const TCFG& c = CFG();
  TDesignerState saved;
  saved.Text = c.DesignerText;
  saved.Left = c.DesignerLeft;
  saved.Top = c.DesignerTop;
  saved.Width = c.DesignerWidth;
  saved.Height = c.DesignerHeight;
  d->Open(saved);
}

} // namespace

void InstallFormDesigner(TWindowSeams& seams) {
  seams.ShowFormDesigner = [] { Guarded(ShowFormDesigner); };
  // The form being designed is part of the workspace: whatever stores the
  // editors' work before a save stores it too.
  auto store = seams.StoreFrames;
  seams.StoreFrames = [store](bool forced) {
    if (TFDesign* d = Designer(); d && d->isVisible()) Keep(d->Store());
    if (store) store(forced);
  };
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { delete Designer().data(); });
}

} // namespace torvan
