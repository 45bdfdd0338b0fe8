
/* Обнуляем событие только для тех записей, у которых больше нет ответов */
update MOTCONSU set MOTCONSU_EV_ID = null
  from MOTCONSU
 where MOTCONSU.MOTCONSU_ID in (select deleted.MOTCONSU_RESP_ID
                                  from deleted
                                  left outer join DIR_ANSW on DIR_ANSW.MOTCONSU_RESP_ID = deleted.MOTCONSU_RESP_ID
                                  left outer join PATDIREC on PATDIREC.PATDIREC_ID = deleted.PATDIREC_ID
                                 where PATDIREC.MOTCONSU_ID is not null
                                 group by deleted.MOTCONSU_RESP_ID
                                having count(DIR_ANSW.DIR_ANSW_ID) = 0)

