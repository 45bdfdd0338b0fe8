/* ѕри удалении талона, удал€ем из DIR_ANSW записи, св€занные с талоном */
/* ѕри условии, что они не были выполнены или отменены и не были запланированы */
delete DIR_ANSW
  from DIR_ANSW
  inner join deleted on deleted.FM_BILL_ID = DIR_ANSW.FM_BILL_ID
 where DIR_ANSW.MOTCONSU_RESP_ID = deleted.MOTCONSU_DIR_ID
    or (DIR_ANSW.MOTCONSU_RESP_ID is null
        and DIR_ANSW.PLANE_DATE is null
        and DIR_ANSW.PLANNING_ID is null
        and IsNull(DIR_ANSW.ANSW_STATE, 0) = 0)

