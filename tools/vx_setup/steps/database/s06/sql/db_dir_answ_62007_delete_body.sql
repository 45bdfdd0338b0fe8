/* Обнуляем событие только для тех записей, у которых больше нет ответов */
update MOTCONSU set MOTCONSU_EV_ID = null
  from MOTCONSU
 where MOTCONSU.MOTCONSU_ID in (select deleted.MOTCONSU_RESP_ID
                                  from deleted
                                  left join DIR_ANSW on DIR_ANSW.MOTCONSU_RESP_ID = deleted.MOTCONSU_RESP_ID
                                 group by deleted.MOTCONSU_RESP_ID
                                having count(DIR_ANSW.DIR_ANSW_ID) = 0)
