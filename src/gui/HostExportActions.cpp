// The save dialog and the write of one host export.
#include "gui/HostExportActions.h"

#include <QFileInfo>

#include "analysis/AnalyzerCore.h"
#include "forms/FormEventNames.h"
#include "gui/ImageText.h"

namespace quiva::gui {

QString RunHostExport(QWidget* parent, AnalysisViews& analysis, const HostExportAction& action,
                      const std::function<QString(QFileDialog&)>& runDialog) {
  QFileDialog dialog(parent, QString::fromLatin1(action.caption).chopped(3));
  dialog.setObjectName(QString::fromLatin1(action.objectName) + QStringLiteral("dlg"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters({QString::fromLatin1(action.filter), QStringLiteral("any file (*)")});
  IAnalyzerCore& core = analysis.Core();
  dialog.selectFile(QFileInfo(FromLocalPath(core.GetFileName())).fileName() +
                    QString::fromLatin1(action.ending));
  const QString path = runDialog(dialog);
  if (path.isEmpty()) return path;
  WriteHostExport(core, analysis.Image(), action.format, ToLocalPath(path),
                  FormEventFunctions(analysis));
  return path;
}

QString SavedText(const QString& caption, const QString& path) {
  QString what = caption;
  if (what.startsWith(QStringLiteral("Save "))) what.remove(0, 5);
  if (what.endsWith(QStringLiteral("..."))) what.chop(3);
  return QStringLiteral("Saved %1 to %2").arg(what, path);
}

}  // namespace quiva::gui
