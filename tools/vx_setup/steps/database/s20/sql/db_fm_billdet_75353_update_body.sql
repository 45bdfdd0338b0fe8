
/* ѕациент строки - пациент ее талона */
IF (UPDATE (FM_BILL_ID))
BEGIN
  UPDATE FM_BILLDET SET PATIENTS_ID = FM_BILL.PATIENTS_ID
    FROM inserted
    INNER JOIN FM_BILLDET ON FM_BILLDET.FM_BILLDET_ID = inserted.FM_BILLDET_ID
    INNER JOIN FM_BILL ON FM_BILL.FM_BILL_ID = inserted.FM_BILL_ID
END

/* ѕри изменении статуса оплаты обновл€ем сроки прикреплени€ дл€ предоплатных услуг */
/* ѕри любой оплате/отмене оплаты услуги система дергает поле RENDERED */
IF (UPDATE(RENDERED))
BEGIN
  DECLARE @render_change_billdet int
  DECLARE cRenderChangeBilldet CURSOR LOCAL FOR
    SELECT inserted.FM_BILLDET_ID
      FROM inserted
     WHERE inserted.is_prepaid = 1
  OPEN cRenderChangeBilldet
  FETCH NEXT FROM cRenderChangeBilldet INTO @render_change_billdet
  WHILE @@FETCH_STATUS = 0
  BEGIN
    exec RenderPrepaiedBilldet @render_change_billdet
    FETCH NEXT FROM cRenderChangeBilldet INTO @render_change_billdet
  END
  CLOSE cRenderChangeBilldet
  DEALLOCATE cRenderChangeBilldet
END

/* “алон без оплачиваемых услуг освобождает записи направлений */
UPDATE DIR_ANSW SET FM_BILL_ID = NULL
 WHERE DIR_ANSW.FM_BILL_ID IN (SELECT inserted.FM_BILL_ID FROM inserted UNION SELECT deleted.FM_BILL_ID FROM deleted)
   AND NOT EXISTS (SELECT * FROM FM_BILLDET B
                    WHERE B.FM_BILL_ID = DIR_ANSW.FM_BILL_ID
                      AND IsNull(B.CANCEL, 0) = 0 AND IsNull(B.FREE_PAY, 0) = 0)
