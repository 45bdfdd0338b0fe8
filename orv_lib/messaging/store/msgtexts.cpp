/*
 * Builds the Russian texts of the messaging as lookup tables inside one shared data module. The
 * constructor fills the tables and the reminder menu template at once; GetMsgLc creates the module
 * when none is alive, and FreeMsgLc destroys it. Both reach it through one guarded pointer, so a
 * module freed elsewhere is noticed too.
 */
#include "orv_lib/messaging/store/msgtexts.h"

#include "orv_lib/common/lang/lc.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>

namespace msgtexts_cpp {

// The literals hold UTF-8 bytes and must be decoded as such; a Latin-1 conversion would break the
// Cyrillic text.
QString u(const char *text) { return QString::fromUtf8(text); }

// Each line has the form name=text. The table is owned by the form and goes with it, so pointers
// to it must not outlive the module.
TLC *table(TMsgLcForm *owner, const char *name, std::initializer_list<const char *> lines)
{
    auto *lc = new TLC(owner);
    lc->SetName(QLatin1String(name));
    QStringList l;
    for (const char *line : lines)
        l << u(line);
    lc->SetConsts(l);
    return lc;
}

// QPointer turns null when the module is destroyed, whether by FreeMsgLc or by its owner, so
// GetMsgLc builds a new one instead of returning a dead pointer.
QPointer<TMsgLcForm> &instance()
{
    static QPointer<TMsgLcForm> p;
    return p;
}

} // namespace msgtexts_cpp

TMsgLcForm::TMsgLcForm(QObject *owner) : TDataModule(owner)
{
    setObjectName(QStringLiteral("MsgLcForm"));
    using msgtexts_cpp::table;
    using msgtexts_cpp::u;
    lcCategories = table(this, "lcCategories",
                         {"Saved=К исполнению", "OutBox=Отправленные", "Inbox=Входящие", "UnreadBox=Непрочитанные",
                          "Deleted=Удаленные"});
    // The part before the equals sign is the lookup key and must stay as spelled, "Newer"
    // included, since a lookup goes by that name.
    LcConfig = table(this, "LcConfig",
                     {"Messaging=Обмен сообщениями", "TimerEnabled=Проверять наличие сообщений",
                      "RereadInterval=Интервал опроса, минут", "BeepOnNewMessage=Звуковой сигнал",
                      "BlinkSmallIcon=Мигать маленькой иконкой", "Popup=Всплывающее окно",
                      "DaysToKill=Срок актуальности сообщений, дней",
                      "QuoteStyle=Стиль для цитирования сообщений",
                      "NeedForSetQuoteStyle=Не выбран стиль для цитирования сообщений.{sb:LineBreak}{sb:LineBreak}"
                      "Выберите один из настроенных стилей. Если нужного стиля нет в списке, то сначала создайте его.",
                      "BetterUI=Улучшенный интерфейс", "Newer=Никогда", "AnyMessage=Любое сообщение",
                      "ImportantMessage=Важное сообщение",
                      "DeleteOriginalAfterReply=Удалить исходное сообщение при ответе",
                      "ShowMsgSmallIcon=Отображать маленькую иконку сообщений"});
    // The first letter of two texts is the Latin "C", as stored texts have it.
    LcCommon = table(this, "LcCommon",
                     {"MessageList=Список сообщений", "Messages=Сообщения",
                      "HasUnread=В категории %s есть %d непрочитанных сообщений.", "BlinkerDefHint=Список сообщений",
                      "ForAllQuery=Сообщение будет отправленно всем пользователям. Согласны?",
                      "MsgSavedForSomeone=Cообщение сохранено получателем, его нельзя редактировать.",
                      "MsgReadedForSomeone=Cообщение прочитано получателем, отредактировать его?", "ToAll=Всем",
                      "NeedReceiver=Заполните поле \"Кому\"",
                      "NoSavedDelete=Сообщение невозможно удалить, т.к. оно сохранено получателем",
                      "ConfirmFullDelete=Сообщение будет удалено у всех получателей. Продолжить?",
                      "ConfirmDelete=Удалить сообщение?", "Send=Отправить", "Save=Сохранить",
                      "YouAreNotReceiver=Не удалось выполнить действие, поскольку Вы не получатель данного сообщения.",
                      "Receivers=Получатели", "Replies=Ответы", "ServerBusy=Сервер занят", "Forum=Обсуждение",
                      "NeedSender=Заполните поле \"От кого\"",
                      "ResetCategory=Отвязать сообщение от темы обсуждения, и сделать Личным?"});
    // The folder name quoted in two of these captions repeats the text of Saved in lcCategories,
    // so a change to one needs the other.
    ActionCaptions = table(this, "ActionCaptions",
                           {"Reply=Ответить", "ReplyAndDelete=Ответить и удалить",
                            "ReplyAndSave=Ответить и принять к исполнению", "Remember=Напомнить позднее",
                            "MoveToSaved=Поместить в папку \"К исполнению\"",
                            "RemoveFromSaved=Убрать из папки \"К исполнению\"", "CreateMessage=Создать сообщение",
                            "CreateLinkedMessage=Создать прикрепленное сообщение",
                            "EditCategoryObject=Редактировать обсуждаемый объект",
                            "MarkAsRead=Пометить прочтенным", "SelectToForward=Выберите адресатов для пересылки"});
    // Tag counts minutes: two hours is 120 and the same time tomorrow is 24 * 60 = 1440. The
    // values -1 for never and 0 for the date choice are no delays, so code using Tag must handle
    // them apart.
    ReminderMenu = {{u("Никогда"), -1},
                    {u("Через 5 минут"), 5},
                    {u("Через 10 минут"), 10},
                    {u("Через 30 минут"), 30},
                    {u("Через час"), 60},
                    {u("Через два часа"), 120},
                    {u("Завтра в это время"), 1440},
                    {u("Выбрать дату и время..."), 0, false}};
}

TMsgLcForm *GetMsgLc()
{
    QPointer<TMsgLcForm> &p = msgtexts_cpp::instance();
    if (!p)
        p = CreateDataModule<TMsgLcForm>();
    return p;
}

// Deleting a null pointer does nothing, so a call before first use or a second call has no effect.
void FreeMsgLc() { delete msgtexts_cpp::instance().data(); }
