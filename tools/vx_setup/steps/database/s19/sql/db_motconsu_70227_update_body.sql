
if @numrows > 0
begin
  if update(EV_NAME)
  begin
    /* Запись перестала быть событием: привязанные к ней записи теряют событие */
    update MOTCONSU set MOTCONSU_EV_ID = null
      from inserted
      inner join deleted on deleted.MOTCONSU_ID = inserted.MOTCONSU_ID
      inner join MOTCONSU on MOTCONSU.MOTCONSU_EV_ID = inserted.MOTCONSU_ID
     where IsNull(inserted.EV_NAME, '') = ''
       and IsNull(deleted.EV_NAME, '') <> ''
    /* Запись стала событием */
    update MOTCONSU set MOTCONSU_EV_ID = MOTCONSU.MOTCONSU_ID
      from inserted
      inner join deleted on deleted.MOTCONSU_ID = inserted.MOTCONSU_ID
      inner join MOTCONSU on MOTCONSU.MOTCONSU_ID = inserted.MOTCONSU_ID
     where IsNull(inserted.EV_NAME, '') <> ''
       and IsNull(deleted.EV_NAME, '') = ''
  end
  if update(MOTCONSU_EV_ID)
  begin
    /* Ответные записи направлений записи без события получают новое событие */
    update MOTCONSU set MOTCONSU_EV_ID = inserted.MOTCONSU_EV_ID
      from inserted
      inner join deleted on deleted.MOTCONSU_ID = inserted.MOTCONSU_ID
      inner join PATDIREC on PATDIREC.MOTCONSU_ID = inserted.MOTCONSU_ID
      inner join DIR_ANSW on DIR_ANSW.PATDIREC_ID = PATDIREC.PATDIREC_ID
      inner join MOTCONSU on MOTCONSU.MOTCONSU_ID = DIR_ANSW.MOTCONSU_RESP_ID
     where inserted.MOTCONSU_EV_ID is not null
       and IsNull(inserted.MOTCONSU_EV_ID, 0) <> IsNull(deleted.MOTCONSU_EV_ID, 0)
       and MOTCONSU.MOTCONSU_EV_ID is null
       and MOTCONSU.MOTCONSU_ID <> inserted.MOTCONSU_ID
    /* Талоны неотвеченных направлений записи и талоны самой записи */
    update FM_BILL set MOTCONSU_EV_ID = inserted.MOTCONSU_EV_ID
      from inserted
      inner join deleted on deleted.MOTCONSU_ID = inserted.MOTCONSU_ID
      inner join FM_BILL on (FM_BILL.MOTCONSU_DIR_ID = inserted.MOTCONSU_ID and FM_BILL.MOTCONSU_ID is null)
                         or FM_BILL.MOTCONSU_ID = inserted.MOTCONSU_ID
     where inserted.MOTCONSU_EV_ID is not null
       and IsNull(inserted.MOTCONSU_EV_ID, 0) <> IsNull(deleted.MOTCONSU_EV_ID, 0)
       and IsNull(FM_BILL.MOTCONSU_EV_ID, 0) <> inserted.MOTCONSU_EV_ID
  end
end
