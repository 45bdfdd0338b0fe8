
if @numrows > 0
  /* Неотвеченные, не назначенные на дату и не запланированные строки плана удаленных талонов */
  delete DIR_ANSW
    from DIR_ANSW
    inner join deleted on deleted.FM_BILL_ID = DIR_ANSW.FM_BILL_ID
   where DIR_ANSW.MOTCONSU_RESP_ID is null
     and DIR_ANSW.PLANE_DATE is null
     and DIR_ANSW.PLANNING_ID is null
     and IsNull(DIR_ANSW.ANSW_STATE, 0) = 0
