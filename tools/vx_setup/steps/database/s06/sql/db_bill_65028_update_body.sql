
IF (UPDATE (MOTCONSU_ID) OR UPDATE(MOTCONSU_DIR_ID))
BEGIN
  /* Прописываем событие по записи, к которой привязан талон */
  /* Для предоплатных талонов берем событие по направлению   */
  UPDATE FM_BILL SET MOTCONSU_EV_ID = CASE WHEN inserted.MOTCONSU_ID IS NOT NULL THEN MOTCONSU.MOTCONSU_EV_ID ELSE MOTCONSU_DIR.MOTCONSU_EV_ID END
  FROM FM_BILL inner join inserted ON inserted.FM_BILL_ID = FM_BILL.FM_BILL_ID
    left outer join MOTCONSU ON MOTCONSU.MOTCONSU_ID = inserted.MOTCONSU_ID
    left outer join MOTCONSU MOTCONSU_DIR ON MOTCONSU_DIR.MOTCONSU_ID = inserted.MOTCONSU_DIR_ID
END
