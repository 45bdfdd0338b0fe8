
IF (UPDATE (FM_BILL_ID))
BEGIN
  UPDATE FM_BILLDET SET PATIENTS_ID = FM_BILL.PATIENTS_ID FROM inserted,FM_BILLDET,FM_BILL
    WHERE inserted.FM_BILL_ID = FM_BILL.FM_BILL_ID and inserted.FM_BILLDET_ID=FM_BILLDET.FM_BILLDET_ID
END

/* ѕри изменении статуса оплаты обновл€ем сроки прикреплени€ дл€ предоплатных услуг */
/* ѕри любой оплате/отмене оплаты услуги система дергает поле RENDERED */
IF (UPDATE (RENDERED))
BEGIN
  DECLARE @PrepaidBilldetID int
  DECLARE PrepaidBilldets CURSOR LOCAL FOR
    SELECT inserted.FM_BILLDET_ID
      FROM inserted
      JOIN deleted ON deleted.FM_BILLDET_ID = inserted.FM_BILLDET_ID
     WHERE inserted.is_prepaid = 1
  OPEN PrepaidBilldets
  FETCH NEXT FROM PrepaidBilldets INTO @PrepaidBilldetID
  WHILE @@FETCH_STATUS = 0
  BEGIN
    EXEC RenderPrepaiedBilldet @PrepaidBilldetID
    FETCH NEXT FROM PrepaidBilldets INTO @PrepaidBilldetID
  END
  CLOSE PrepaidBilldets
  DEALLOCATE PrepaidBilldets
END

