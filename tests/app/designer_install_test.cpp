// The form designer as the main window reaches it: opened through its seam,
// and stored with the workspace while it is open.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "app/designer_install.h"
#include "app/seams.h"
#include "compiler/standard_symbols.h"
#include "forms/designer_window.h"
#include "runtime/control_properties.h"
#include "workspace/settings.h"

namespace torvan {
namespace {

// Checks the form designer through the two window seams it installs. The definition text in the
// settings becomes an open form, a button is added, and storing the frames writes the form back as
// text. The seam hands back no window, so the designer is looked up among the visible top-level
// widgets, giving null when none is open.
TFDesign* OpenDesigner() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<TFDesign*>(w); d && d->isVisible()) return d;
  return nullptr;
}

TEST(DesignerInstall, SavingTheWorkspaceStoresTheFormBeingDesigned) {
  InitStandardSymbols();
  SetPropertyNameTable(StandardSymbols().PropertyNames);
  TCFG saved = CFG();
  CFG().DesignerText = "FORMDef(10,10,200,100,'Kept');";
  TWindowSeams seams;
  int frames = 0;
  // Set before the designer is installed, so the installed seam has an earlier handler to keep
  // calling; the count of 1 proves it does.
  seams.StoreFrames = [&](bool) { ++frames; };
  InstallFormDesigner(seams);
  ASSERT_TRUE(seams.ShowFormDesigner);
  seams.ShowFormDesigner();
  TFDesign* d = OpenDesigner();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Form().Caption.str(), "Kept");
  EXPECT_EQ(d->Form().Client()->size(), QSize(200, 100));

  TDesignControl* b = MakeDesignControl(dkButton, d->Form().Control(), 5, 5, 1);
  b->SetName("B");
  seams.StoreFrames(false);
  EXPECT_EQ(frames, 1) << "the editors still store theirs";
  EXPECT_EQ(CFG().DesignerText.str(), d->FormDefinition().str());
  EXPECT_NE(CFG().DesignerText.str().find("ctrBUTTON('B',5,5,"), std::string::npos);
  EXPECT_GT(CFG().DesignerWidth, 0);
  delete d;
  CFG() = saved;
}

} // namespace
} // namespace torvan
