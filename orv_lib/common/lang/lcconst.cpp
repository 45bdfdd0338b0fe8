#include "orv_lib/common/lang/lcconst.h"

QString lccDeleteRecordQuestion, lccFieldRequiredFmt, lccDeleteUsedInTableFmt, lccRecordUsedInTableFmt, lccOkCaption,
    lccCancelCaption, lccFieldFormatFmt, lccEmptySelection, lccSavingData, lccDbVersionMismatchFmt, lccDbNeedsUpgrade,
    lccDeleteSelectionFmt, lccDeleting, lccCannotDeleteRecord, lccStartImpossible, lccRunDbUpgradeQuestion,
    lccCurrentRecord, lccEmptySetContinue, lccRecordEditing, lccIgnoreCaption, lccIgnoreAllCaption, lccAbortCaption,
    lccLookupButtonHint, lccMergeStage, lccGenerationStage, lccFormulaOneLoadErrorFmt, lccReportsCaption,
    lccDuplicateId, lccCachingData, lccMergingTemplates, lccLastRecordCode;
QString lccGridTexts[38];

namespace lcconst_cpp {

TLCC *&lccVar()
{
    static TLCC *v = nullptr;
    return v;
}

TOrvLocalData *&localVar()
{
    static TOrvLocalData *v = nullptr;
    return v;
}

TLC *makeLC(QObject *owner, const char *name, std::initializer_list<const char *> lines)
{
    auto *lc = new TLC(owner);
    lc->setObjectName(QString::fromLatin1(name));
    QStringList l;
    for (const char *line : lines)
        l.append(QString::fromUtf8(line));
    lc->SetConsts(l);
    return lc;
}

void clearVariables()
{
    for (QString *v :
         {&lccDeleteRecordQuestion, &lccFieldRequiredFmt, &lccDeleteUsedInTableFmt, &lccRecordUsedInTableFmt,
          &lccOkCaption, &lccCancelCaption, &lccFieldFormatFmt, &lccEmptySelection, &lccSavingData,
          &lccDbVersionMismatchFmt, &lccDbNeedsUpgrade, &lccDeleteSelectionFmt, &lccDeleting, &lccCannotDeleteRecord,
          &lccStartImpossible, &lccRunDbUpgradeQuestion, &lccCurrentRecord, &lccEmptySetContinue, &lccRecordEditing,
          &lccIgnoreCaption, &lccIgnoreAllCaption, &lccAbortCaption, &lccLookupButtonHint, &lccMergeStage,
          &lccGenerationStage, &lccFormulaOneLoadErrorFmt, &lccReportsCaption, &lccDuplicateId, &lccCachingData,
          &lccMergingTemplates, &lccLastRecordCode})
        v->clear();
    for (QString &s : lccGridTexts)
        s.clear();
}

} // namespace lcconst_cpp

// -------------------------------------------------------------------- TLCC

TLCC::TLCC(QObject *owner) : TDataModule(owner)
{
    // A hidden test instance (built to collect the design texts) is not the
    // process's module.
    const bool testInstance = IsTestHost(owner);
    if (!testInstance && lcconst_cpp::lccVar())
        throw ELCTableError(QStringLiteral("Instance of TLCC is already created. Only one can be"));
    setObjectName(QStringLiteral("LCC"));
    using lcconst_cpp::makeLC;
    LC1 = makeLC(this, "LC1", {"1=&Utilisateurs", "2=&Utilisateur", "3=Type:", "4=&Minimiser"});
    db_list = makeLC(this, "db_list",
                     {"1=Fermer liste", "4=Ajouter", "8=Supprimer", "12=Filtre", "28=Imprimer", "38=Начинается",
                      "39=Содержит", "40=Оканчивается", "41=Равно", "43=Всего записей", "44=Загружено",
                      "45=Отфильтровано", "49=Доступ закрыт", "51=Невозможно открыть форму. Доступ закрыт.", "52=Список", "55=Подождите, идет экспорт данных.",
                      "56=Экспорт успешно завершен.", "57=Экспорт прерван пользователем.", "58=Список отобранных записей",
                      "7=Modifier l'enregistrement",
                      "2=Voir", "3=Voir l'enregistrement", "5=Ajouter le nouvel enregistrement", "6=Modifier",
                      "9=Supprimer l'enregistrement", "10=Recherche", "11=Rechercher par valeur de la colonne",
                      "13=Configuration du filtre", "14=Activer le filtre", "15=Désactiver le filtre",
                      "16=Modifier le filtre", "17=Effacer le filtre", "18=Rafraîchir", "19=Rafraîchir",
                      "20=Configuration de la fenêtre", "25=Recherche suivant", "26=Sélectionner tout",
                      "27=Désélectionner tout", "35=Search fields", "47=Ограничить число записей",
                      "21=Requête", "23=Modèles", "48=Выбранные пользователем записи",
                      "53=У Вас нет права на изменение настроек гридов.",
                      "30=Synchroniser l'arbre et le tableau", "31=&Synchroniser", "32=Ajouter...",
                      "50=Невозможно раскрыть дерево. Доступ закрыт.",
                      "cNoLct=Элемент не найден"});
    db_edit = makeLC(this, "db_edit",
                     {"1=Fermer", "2=Enregistrement précédent", "3=Enregistrement suivant", "4=Enregistrer et créer",
                      "5=Enregistrer", "6=Annuler", "17=Показывать заголовок", "19=Удаление записей...",
                      "20=Невозможно открыть запись. Доступ закрыт.",
                      "22=Перед печатью изменения будут сохранены. Продолжить?",
                      "7=%s [voir l'enregistrement]", "8=%s [nouvel enregistrement]",
                      "9=%s [modifier l'enregistrement]", "11=Sélectionner", "18=Удалить выбранные записи?", "21=Редактирование записи"});
    sys_msg = makeLC(this, "sys_msg",
                     {"1=Etes-vous certain de vouloir supprimer l'enregistrement",
                      "2=Le champ '%s' doit comporter une valeur.",
                      "5=Suppression impossible car '%s' utilisé dans la table '%s'.", "14=&OK", "15=&Annuler",
                      "16=Le format de la champ '%s' est incorrect.",
                      "23=La sélection est vide. Essayez de changer les critères de sélection.",
                      "26=Сохранение данных...",
                      "27=Невозможно удалить запись, так как она используется в таблице '%s'.",
                      "28=Версия базы данных (%d) не соответствует версии программы.%sОбратитесь к администратору.",
                      "29=База данных требует обновления.", "30=Удалить выборку из %d записей ?",
                      "31=Идет удаление...", "32=Невозможно удалить запись", "33=Запуск не возможен!",
                      "34=Запустить программу обновления Базы данных?", "35=Текущая запись"});
    db_sql = makeLC(this, "db_sql",
                    {"1=Enregistrer sous", "2=Nom du modèle", "3=L'ensemble est vide, continuer quand même ?",
                     "4=Modèles de requête", "5=Démarrage"});
    month = makeLC(this, "month",
                   {"1=Janvier", "2=Février", "3=Mars", "4=Avril", "5=Mai", "6=Juin", "7=Juillet", "8=Août",
                    "9=Septembre", "10=Octobre", "11=Novembre", "12=Décembre"});
    day = makeLC(this, "day", {"1=DI", "2=LU", "3=MA", "4=ME", "5=JE", "6=VE", "7=SA"});
    grid_const = makeLC(this, "grid_const",
                        {"1=Искать", "2=&Не учитывать регистр", "7=Поиск", "15=Фильтр", "19=&И", "20=И&ЛИ",
                         "25=<Не определено>", "26=Равно", "27=Не равно", "28=Больше", "29=Не больше", "30=Меньше",
                         "31=Не меньше", "32=Начинается с", "33=Пусто", "34=Применить", "35=Отмена", "36=Заполнено",
                         "38=Включая", "39=Исключая", "40=Заполнено", "41=Пусто",
                         "FreezeColumnsToTheLeft=Заморозить столбцы левее активного",
                         "CancelColumnFreezing=Отменить заморозку столбцов"});
    btn_cap = makeLC(this, "btn_cap",
                     {"1=&Игнорировать", "2=Игнорировать &все", "3=&Прервать", "4=Поиск (Alt+Стрелка вниз)"});
    rep_proc = makeLC(this, "rep_proc",
                      {"1=moins", "2=Слияние", "3=Генерация", "4=Ошибка загрузки Formula One: %s", "5=Отчеты",
                       "6=Impression du rapport \"%s\"", "14=Недопустимое имя файла \"%s\"",
                       "15=Недопустимое имя папки \"%s\"", "16=Невозможно создать папку \"%s\"",
                       "19=функция должна иметь %d параметров вместо %d", "20=неверное выражение",
                       "21=функция \"%s\" уже была зарегистрирована",
                       "22=Файл не найден",
                       "7=обычный", "8=пакетный",
                       "9=В файле %s не найден макрос %s, определяющий имя конечного файла",
                       "11=Настройка конфигураций групповых отчетов"});
    batch_rep = makeLC(this, "batch_rep", {"1=Дублирование ID", "2=Кеширование данных", "3=Объединение шаблонов"});
    ado_export = makeLC(this, "ado_export",
                        {"1=Настройки", "2=Текстовые файлы", "3=Формат dBASE", "4=Файлы dBASE", "5=Формат XML",
                         "6=Файлы XML", "7=Задайте имя файла", "8=Экспорт данных",
                         "9=Экспорт данных завершен, данные сохранены в файл  \"%s\"", "10=Выберите таблицу XSLT- стилей",
                         "11=Неверно задано имя файла с таблицей XSLT- стилей", "12=Файл не найден", "13=Строка соединения",
                         "14=Файл шаблона преобразования",
                         "15=Не найдены настройки для выгрузки через ADO \"%s\"", "16=Формат MS Excel",
                         "17=Выполняется обработка...", "22=2007 и выше"});
    lcMAPI = makeLC(this, "lcMAPI",
                    {"1=Пользователь прервал операцию отправки сообщения. Сообщение не отправлено.",
                     "2=Произошла одна или несколько неожиданных ошибок. Сообщение не отправлено.",
                     "5=Нет свободной памяти для отправки сообщения. Сообщение не отправлено.",
                     "8=Пользователем открыто одновременно слишком много сессий. Сообщение не отправлено.",
                     "9=Слишком много файлов вложений. Сообщение не отправлено.",
                     "10=Слишком много получателей сообщения. Сообщение не отправлено.",
                     "11=Указанные вложения к письму не найдены. Сообщение не отправлено.",
                     "12=Указанное вложения невозможно открыть. Сообщение не отправлено.",
                     "14=Получатель отсутствует в адресной книге. Сообщение не отправлено.",
                     "18=Сообщение содержит слишком большой текст. Сообщение не отправлено.",
                     "25=Один или несколько получателей неопределены или не могут быть распознаны. "
                     "Сообщение не отправлено."});
    lcPMMenu = makeLC(this, "lcPMMenu", {"1=Элемент меню по умолчанию...", "2=Сбросить настройки по умолчанию"});
    lcExcelImport = makeLC(this, "lcExcelImport", {});
    go_flt = makeLC(this, "go_flt", {"0=её", "1=ий"});
    lcHeConvert = makeLC(this, "lcHeConvert", {});
    lcSpellCheck = makeLC(this, "lcSpellCheck", {});
    lcPdfCreator = makeLC(this, "lcPdfCreator", {});
    lcLinkTableKind = makeLC(this, "lcLinkTableKind",
                             {"0=Справочник", "1=Родительская таблица", "2=Базовая таблица", "3=Связываемая таблица"});
    if (!testInstance)
        lcconst_cpp::lccVar() = this;
}

TLCC::~TLCC()
{
    if (lcconst_cpp::lccVar() == this)
        lcconst_cpp::lccVar() = nullptr;
}

TLCC *TLCC::Instance() { return lcconst_cpp::lccVar(); }

void TLCC::FormCreate()
{
    lccDeleteRecordQuestion = sys_msg->GetConst(1);
    lccFieldRequiredFmt = sys_msg->GetConst(2);
    lccDeleteUsedInTableFmt = sys_msg->GetConst(5);
    lccRecordUsedInTableFmt = sys_msg->GetConst(27);
    lccOkCaption = sys_msg->GetConst(14);
    lccCancelCaption = sys_msg->GetConst(15);
    lccFieldFormatFmt = sys_msg->GetConst(16);
    lccEmptySelection = sys_msg->GetConst(23);
    lccSavingData = sys_msg->GetConst(26);
    lccDbVersionMismatchFmt = sys_msg->GetConst(28);
    lccDbNeedsUpgrade = sys_msg->GetConst(29);
    lccDeleteSelectionFmt = sys_msg->GetConst(30);
    lccDeleting = sys_msg->GetConst(31);
    lccCannotDeleteRecord = sys_msg->GetConst(32);
    lccStartImpossible = sys_msg->GetConst(33);
    lccRunDbUpgradeQuestion = sys_msg->GetConst(34);
    lccCurrentRecord = sys_msg->GetConst(35);
    lccEmptySetContinue = db_sql->GetConst(3);
    lccRecordEditing = db_edit->GetConst(21);
    for (int i = 1; i <= 37; ++i)
        lccGridTexts[i] = grid_const->GetConst(i);
    lccIgnoreCaption = btn_cap->GetConst(1);
    lccIgnoreAllCaption = btn_cap->GetConst(2);
    lccAbortCaption = btn_cap->GetConst(3);
    lccLookupButtonHint = btn_cap->GetConst(4);
    lccMergeStage = rep_proc->GetConst(2);
    lccGenerationStage = rep_proc->GetConst(3);
    lccFormulaOneLoadErrorFmt = rep_proc->GetConst(4);
    lccReportsCaption = rep_proc->GetConst(5);
    lccDuplicateId = batch_rep->GetConst(1);
    lccCachingData = batch_rep->GetConst(2);
    lccMergingTemplates = batch_rep->GetConst(3);
}

TLC *FindLCCTable(const QString &name)
{
    if (!TLCC::Instance())
        CreateDataModule<TLCC>(nullptr);
    TLC *lc = dynamic_cast<TLC *>(FindOwnedComponent(TLCC::Instance(), name));
    if (!lc)
        throw ELCTableError(Format(QStringLiteral("LC component %s not found."), name));
    return lc;
}

QString LCText(const QString &tableName, int index) { return FindLCCTable(tableName)->GetConst(index); }

QString LCTextByKey(const QString &tableName, const QString &key)
{
    return FindLCCTable(tableName)->GetConstByName(key);
}

void FreeLCC()
{
    delete lcconst_cpp::lccVar();
    lcconst_cpp::lccVar() = nullptr;
    lcconst_cpp::clearVariables();
}

// ----------------------------------------------------------- TOrvLocalData

TOrvLocalData::TOrvLocalData(QObject *owner) : TDataModule(owner)
{
    setObjectName(QStringLiteral("OrvLocalData"));
    using lcconst_cpp::makeLC;
    Config = makeLC(this, "Config",
                    {"UnknownActiveFilter=Поле активного фильтра [%s] не найдено! ", "Settings=Settings",
                     "Private=Private", "Common=Common", "Local=Local", "StartUp=StartUp", "SaveChanges=Save it?",
                     "IsChanged=There are the changes.", "VisualStyles=Стили оформления",
                     "VSResumeHeaderHeight=Высота заголовка резюме", "VSResumeRowHeight=Высота строки резюме",
                     "VSResumeHeaderFontSize=Размер шрифта заголовка резюме",
                     "VSGlossRowHight=Высота строки глоссария", "VSGlossFontSize=Размер шрифта глоссария",
                     "VSNavRowHight=Высота строки навигатора", "VSNavFontSize=Размер шрифта навигатора",
                     "VSTreeRowHight=Высота строки дерева", "VSTreeFontSize=Размер шрифта дерева",
                     "VSGridRowHeight=Высота строки грида", "VSGridFontSize=размер шрифта грида",
                     "VSExamsBtnsHeight=Высота кнопок ЭМК", "VSExamsBtnsFontSize=Размер шрифта кнопок ЭМК",
                     "VSToolBarBtnsHeight=Высота кнопок тулбара",
                     "VSTreesClickArea=Область в деревьях по левому краю раскрывает узлы дерева при клике",
                     "WIN_COMMAND=Команда Windows", "STAT=Вызов стат запроса", "VTS_REPORT=Вызов отчета",
                     "SCRIPT=Вызов скрипта", "EXPR=Вычисление выражения",
                     "NoExecType=Не выбран тип вызова для кнопки",
                     "UserBtnCaption=Параметры пользовательской кнопки - "});
    IntervalKindFormats = makeLC(this, "IntervalKindFormats", {});
    Lookup = makeLC(this, "Lookup",
                    {"CannotInsertForSeveralFields=Вставка текста через справочник невозможна, если в ссылке "
                     "отображается значение нескольких полей",
                     "SetupLookupError=Ошибка настройки лукапа для таблицы %s:",
                     "CodeNotFound=Значение \"%s\" отсуствует в таблице"});
    CurePlansControl = makeLC(this, "CurePlansControl", {});
    ReportViewer = makeLC(this, "ReportViewer",
                          {"5=Выберите способ привязки отчета", "6=Глобально (будет доступен на всех компьютерах)",
                           "7=Локально (только для этого компьютера)",
                           "1=Скрывать окно фильтра пакетных отчётов",
                           "2=В стат. отчете не задано имя файла для сохранения в Excel",
                           "4=Отчет \"%s\", используемый в этой групповой печати, в данный момент открыт. Перед "
                           "запуском групповой печати необходимо закрыть все используемые в ней статотчеты и пакетные "
                           "запросы.",
                           "ReportViewerLinkRepCaption=Привязать отчеты...",
                           "ReportViewerLinkTemplateCaption=Привязать шаблоны отчетов...",
                           "ReportViewerSetDefaultReportCaption=Выбрать отчет для запуска по умолчанию",
                           "ReportViewerPrewiewCaption=Предварительный просмотр"});
    HyperViews = makeLC(this, "HyperViews", {"MyFiles=Мои файлы"});
    Common = makeLC(this, "Common",
                    {"7=Пароль не должен быть пустым.", "8=Не найден файл %s", "15=Прервано пользователем"});
    System = makeLC(this, "System", {"Yes=Да", "No=Нет", "CurSelection=Текущая выборка"});
    Year = makeLC(this, "Year", {"1=г. р."});
    DBAccess = makeLC(this, "DBAccess",
                      {"MetadataLoadingRun=Загрузка метаданных...",
                       "MetadataCacheLockConflict=Невозможно загрузить метаданные!{sb:LineBreak}Каталог кэша "
                       "метаданных %s заблокирован другим пользователем.{sb:LineBreak}Желаете ли вы подождать пока "
                       "этот пользователь завершит загрузку метаданных?{sb:LineBreak}В случае отказа от новой попытки "
                       "приложение будет закрыто!"});
    // Text 1 belongs to the help caller; 2 to 25 are the start errors of
    // GetErrorCodeMessage.
    HelpLC = makeLC(this, "HelpLC",
                    {
                     "1=Не задан файл справки.",
                     "2=Системе не хватает памяти, выполняемый файл испорчен или произошло ошибочное перераспределение памяти.",
                     "3=Указанный файл (%s) не найден.",
                     "4=Указанный каталог (%s) не найден.",
                     "5=Была попытка динамически связаться с задачей, была ошибка многопроцессорного выполнения или ошибка защиты сети.",
                     "6=Библиотека требует отдельных сегментов данных для каждой задачи.",
                     "7=Недостаточно памяти для запуска приложения.",
                     "8=Ошибочная версия Windows.",
                     "9=Ошибочный выполняемый файл (%s). Или это не приложение Windows, или ошибка в .ехе файле.",
                     "10=Приложение (%s) спроектировано для другой операционной системы.",
                     "11=Приложение (%s) спроектировано для MS-DOS 4.0.",
                     "12=Неизвестный тип выполняемого файла (%s).",
                     "13=Попытка запустить приложение (%s), работающее только на более ранних версиях Windows.",
                     "14=Попытка запустить второй экземпляр приложения (%s), содержащего сегменты данных, не помеченные «только для чтения».",
                     "15=Попытка запустить архивированный файл (%s). Файл должен быть разархивирован, прежде чем его можно будет загрузить.",
                     "16=Ошибочный файл одной из DLL, требуемой для приложения.",
                     "17=Приложение (%s) требует 32-битного расширения Windows.",
                     "18=Нарушение права доступа.",
                     "19=Файл (%s), связанный с указанной операцией не полный или ошибочный.",
                     "20=Транзакция DDE не может быть выполнена из-за нехватки времени.",
                     "21=Транзакция DDE закончилась ошибкой.",
                     "22=Транзакция DDE не может быть выполнена, поскольку выполняется другая транзакция DDE.",
                     "23=Нет приложения, связанного с файлом (%s) указанного типа, или нет файла, связанного с указанной операцией.",
                     "24=Не найдена библиотека DLL.",
                     "25=Ошибка вызова OnHelp : Результат = %d"});
    LCRights = makeLC(this, "LCRights", {"1=Права", "2=Права %s", "3=Права пользователя"});
    lcUser = makeLC(this, "lcUser", {});
    Macro = makeLC(this, "Macro",
                   {"server_name=Имя сервера БД", "database_name=Имя БД", "user_name=Имя пользователя",
                    "session_id=Идентификатор сессии", "base_dir=Путь к каталогу БД",
                    "working_dir=Рабочая директория", "user_id=Идентификатор пользователя",
                    "local_database_name=Имя локальной БД"});
    Devers2 = makeLC(this, "Devers2", {});
    RtParams = makeLC(this, "RtParams",
                      {"pType0=Произвольный", "pType1=Текст", "pType2=Ссылка", "pType3=Выборка", "pType4=Дата",
                       "pType5=Число", "pType6=Признак", "pType7=SysBlob", "pType8=Множество"});
    lcRep = makeLC(this, "lcRep", {});
}

TOrvLocalData::~TOrvLocalData()
{
    if (lcconst_cpp::localVar() == this)
        lcconst_cpp::localVar() = nullptr;
}

TOrvLocalData *GetOrvLocalData()
{
    if (!lcconst_cpp::localVar())
        lcconst_cpp::localVar() = CreateDataModule<TOrvLocalData>(nullptr);
    return lcconst_cpp::localVar();
}

void FreeOrvLocalData()
{
    delete lcconst_cpp::localVar();
    lcconst_cpp::localVar() = nullptr;
}

void RegisterLocalizationClasses(TTranslator *translator)
{
    translator->RegisterClass(TLC::ClassInfo(), [](QObject *owner) -> QObject * { return new TLC(owner); });
    translator->RegisterClass(TLCC::ClassInfo(), [](QObject *owner) -> QObject * { return new TLCC(owner); });
    translator->RegisterClass(TOrvLocalData::ClassInfo(),
                              [](QObject *owner) -> QObject * { return new TOrvLocalData(owner); });
}

QString GetErrorCodeMessage(int Code, const QString &Name)
{
    // (code, text, formatted with the name)
    struct TStartError {
        int code, text;
        bool named;
    };
    static const TStartError errors[] = {
        {0, 2, false},   {2, 3, true},    {3, 4, true},    {5, 5, false},   {6, 6, false},   {8, 7, false},
        {10, 8, false},  {11, 9, true},   {12, 10, true},  {13, 11, true},  {14, 12, true},  {15, 13, true},
        {16, 14, true},  {19, 15, true},  {20, 16, false}, {21, 17, true},  {26, 18, false}, {27, 19, true},
        {28, 20, false}, {29, 21, false}, {30, 22, false}, {31, 23, true},  {32, 24, false},
    };
    if (Code > 32)
        return QString();
    TLC *lc = GetOrvLocalData()->HelpLC;
    for (const TStartError &e : errors)
        if (e.code == Code)
            return e.named ? lc->FormatConst(e.text, Name) : lc->GetConst(e.text);
    return lc->FormatConst(25, Code);
}
