if exists(select * from inserted)
begin
      if UPDATE(MOTCONSU_RESP_ID)
      begin
        /* Обрабатываем старые значения изменившихся записей (MOTCONSU_RESP_ID) */
        /* inserted.MOTCONSU_RESP_ID <> deleted.MOTCONSU_RESP_ID */
        /* Обнуляем событие только для тех записей, у которых больше нет ответов */
        update MOTCONSU set MOTCONSU_EV_ID = null
          from MOTCONSU
         where MOTCONSU.MOTCONSU_ID in (select deleted.MOTCONSU_RESP_ID
                                          from inserted
                                          inner join deleted on deleted.DIR_ANSW_ID = inserted.DIR_ANSW_ID
                                          inner join PATDIREC on PATDIREC.PATDIREC_ID = deleted.PATDIREC_ID
                                         where IsNull(inserted.MOTCONSU_RESP_ID, 0) <> IsNull(deleted.MOTCONSU_RESP_ID, 0)
                                           and PATDIREC.MOTCONSU_ID is not null
                                           and deleted.MOTCONSU_RESP_ID is not null)
           and not exists(select * from DIR_ANSW where DIR_ANSW.MOTCONSU_RESP_ID = MOTCONSU.MOTCONSU_ID)
        /* Обрабатываем новые значения изменившихся записей (MOTCONSU_RESP_ID) */
        /* Прописываем событие ответным записям */
        update MOTCONSU set MOTCONSU_EV_ID = M.MOTCONSU_EV_ID
          from inserted
          inner join deleted on deleted.DIR_ANSW_ID = inserted.DIR_ANSW_ID
          inner join PATDIREC on PATDIREC.PATDIREC_ID = inserted.PATDIREC_ID
          inner join MOTCONSU M on M.MOTCONSU_ID = PATDIREC.MOTCONSU_ID
          inner join MOTCONSU on MOTCONSU.MOTCONSU_ID = inserted.MOTCONSU_RESP_ID
         where IsNull(inserted.MOTCONSU_RESP_ID, 0) <> IsNull(deleted.MOTCONSU_RESP_ID, 0)
      end  /* END -> if UPDATE(MOTCONSU_RESP_ID)  */
      if UPDATE(FM_BILL_ID)
      begin
        update FM_BILL set MOTCONSU_EV_ID = MOTCONSU.MOTCONSU_EV_ID
          from inserted
          inner join PATDIREC on PATDIREC.PATDIREC_ID = inserted.PATDIREC_ID
          inner join MOTCONSU on MOTCONSU.MOTCONSU_ID = PATDIREC.MOTCONSU_ID
          inner join FM_BILL on FM_BILL.FM_BILL_ID = inserted.FM_BILL_ID
      end
end
