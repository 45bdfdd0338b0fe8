if @numrows > 0
begin
  if update(EV_NAME)
  begin
    /* Если запись перестала быть событием, то удаляем привязки других записей к событию */
    delete DIR_ANSW
      from DIR_ANSW
      inner join PATDIREC on PATDIREC.PATDIREC_ID = DIR_ANSW.PATDIREC_ID
      inner join inserted on inserted.MOTCONSU_ID = PATDIREC.MOTCONSU_ID
     where inserted.EV_NAME is null
       and PATDIREC.PL_EXAM_ID is null
    delete PATDIREC
      from PATDIREC
      inner join inserted on inserted.MOTCONSU_ID = PATDIREC.MOTCONSU_ID
     where inserted.EV_NAME is null
       and PATDIREC.PL_EXAM_ID is null
    /* Прописываем себе поле MOTCONSU_EV_ID */
    update MOTCONSU set MOTCONSU_EV_ID = case when ISNULL(inserted.EV_NAME, '') <> '' then inserted.MOTCONSU_ID else null end
      from MOTCONSU
      inner join inserted on inserted.MOTCONSU_ID = MOTCONSU.MOTCONSU_ID
    /* Прописываем записям привязанным к изменяемой поле MOTCONSU_EV_ID */
    update MOTCONSU set MOTCONSU_EV_ID = case when ISNULL(inserted.EV_NAME, '') <> '' then inserted.MOTCONSU_ID else null end
      from inserted
      inner join PATDIREC on PATDIREC.MOTCONSU_ID = inserted.MOTCONSU_ID
      inner join DIR_ANSW on DIR_ANSW.PATDIREC_ID = PATDIREC.PATDIREC_ID
      inner join MOTCONSU on MOTCONSU.MOTCONSU_ID = DIR_ANSW.MOTCONSU_RESP_ID
     where DIR_ANSW.MOTCONSU_RESP_ID is not null
  end
  if update(MOTCONSU_EV_ID)
  begin
    /* прописываем все привязанным через направления записям свой MOTCONSU_EV_ID */
    update MOTCONSU set MOTCONSU_EV_ID = inserted.MOTCONSU_EV_ID
      from inserted
      inner join PATDIREC on PATDIREC.MOTCONSU_ID = inserted.MOTCONSU_ID
      inner join DIR_ANSW on DIR_ANSW.PATDIREC_ID = PATDIREC.PATDIREC_ID
      inner join MOTCONSU on MOTCONSU.MOTCONSU_ID = DIR_ANSW.MOTCONSU_RESP_ID
     where DIR_ANSW.MOTCONSU_RESP_ID is not null
    /* прописываем всем талонам, созданным по неотвеченным направлениям свой MOTCONSU_EV_ID */
    update FM_BILL set MOTCONSU_EV_ID = inserted.MOTCONSU_EV_ID
      from inserted
      inner join PATDIREC on PATDIREC.MOTCONSU_ID = inserted.MOTCONSU_ID
      inner join DIR_ANSW on DIR_ANSW.PATDIREC_ID = PATDIREC.PATDIREC_ID
      inner join FM_BILL on FM_BILL.FM_BILL_ID = DIR_ANSW.FM_BILL_ID
     where DIR_ANSW.MOTCONSU_RESP_ID is null
       and DIR_ANSW.FM_BILL_ID is not null
    /* Обновялем привязку к событию для талонов привязанных к консультации */
    update FM_BILL set MOTCONSU_EV_ID = inserted.MOTCONSU_EV_ID
      from inserted
      inner join FM_BILL on FM_BILL.MOTCONSU_ID = inserted.MOTCONSU_ID
  end
end

