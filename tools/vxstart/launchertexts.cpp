/*
 * Holds the launcher's messages as "number=text" lines in a TLC that belongs to one shared module.
 * LauncherTexts creates the module when there is none and hands out its TLC, a pointer that is
 * valid until FreeLauncherTexts.
 */
#include "launchertexts.h"

namespace launchertexts_cpp {

// Returns a reference to the pointer, so that callers can both read and set it.
TLocalStringsForm *&instance()
{
    static TLocalStringsForm *form = nullptr;
    return form;
}

} // namespace launchertexts_cpp

TLocalStringsForm::TLocalStringsForm(QObject *owner) : TDataModule(owner), LC1(new TLC(this))
{
    setObjectName(QStringLiteral("LocalStringsForm"));
    LC1->setObjectName(QStringLiteral("LC1"));
    LC1->SetConsts(QStringList{
        QString::fromUtf8("0=Корректировка файлов %s завершена."),
        QString::fromUtf8("1=Корректировка файла %s завершена."),
        QString::fromUtf8("2=Корректировка файлов %s не была произведена."),
        QString::fromUtf8("3=Корректировка файла %s не была произведена."),
        QString::fromUtf8("4=В процессе копирования VARNODEX.EXE произошла ошибка."),
        QString::fromUtf8("5=                 Повторить запуск?"),
        QString::fromUtf8("6=            Желаете ли вы запустить программу?"),
        QString::fromUtf8("7=Корректировка файлов завершена. Обновлено %d файлов."),
        QString::fromUtf8("8=Невозможно обновить следующие файлы:"),
        QString::fromUtf8("9=Приложение запрещено запускать из каталога UPGRADE"),
        QString::fromUtf8("101=нет данных"),
        QString::fromUtf8("102=байт"),
    });
}

TLC *LauncherTexts()
{
    TLocalStringsForm *&f = launchertexts_cpp::instance();
    if (!f)
        f = CreateDataModule<TLocalStringsForm>();
    return f->LC1;
}

void FreeLauncherTexts()
{
    delete launchertexts_cpp::instance();
    // Reset so that a later LauncherTexts call builds a new module instead of returning the
    // deleted one.
    launchertexts_cpp::instance() = nullptr;
}
