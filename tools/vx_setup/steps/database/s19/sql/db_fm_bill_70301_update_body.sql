if @numrows > 0
begin
  /* —остав услуги по врачу и дате талона, кроме фактических составов */
  if update(MEDECINS1_ID) or update(BILL_DATE)
  begin
    declare @CmpLineId int, @CmpServId int, @CmpDate DateTime, @CmpMedecinId int, @CmpServPrId int
    declare cComposition cursor local forward_only for
      select FM_BILLDET.FM_BILLDET_ID, FM_BILLDET.FM_SERV_ID, inserted.BILL_DATE, inserted.MEDECINS1_ID
        from inserted
        inner join deleted on deleted.FM_BILL_ID = inserted.FM_BILL_ID
        inner join FM_BILLDET on FM_BILLDET.FM_BILL_ID = inserted.FM_BILL_ID
        left outer join DM_SERVPRICE on DM_SERVPRICE.DM_SERVPRICE_ID = FM_BILLDET.DM_SERVPRICE_ID
       where (IsNull(inserted.MEDECINS1_ID, 0) <> IsNull(deleted.MEDECINS1_ID, 0)
              or inserted.BILL_DATE <> deleted.BILL_DATE
              or (inserted.BILL_DATE is null and deleted.BILL_DATE is not null)
              or (inserted.BILL_DATE is not null and deleted.BILL_DATE is null))
         and IsNull(DM_SERVPRICE.IS_FACT, '') <> 'F'
    open cComposition
    fetch next from cComposition into @CmpLineId, @CmpServId, @CmpDate, @CmpMedecinId
    while @@FETCH_STATUS = 0
    begin
      set @CmpServPrId = null
      exec GetComposition @CmpServId, @CmpDate, @CmpMedecinId, @CmpServPrId output
      update FM_BILLDET set DM_SERVPRICE_ID = @CmpServPrId
       where FM_BILLDET_ID = @CmpLineId
         and IsNull(DM_SERVPRICE_ID, 0) <> IsNull(@CmpServPrId, 0)
      fetch next from cComposition into @CmpLineId, @CmpServId, @CmpDate, @CmpMedecinId
    end
    close cComposition
    deallocate cComposition
  end
  /* —троки талона получают пациента талона */
  if update(PATIENTS_ID)
    update FM_BILLDET set PATIENTS_ID = inserted.PATIENTS_ID
      from inserted
      inner join FM_BILLDET on FM_BILLDET.FM_BILL_ID = inserted.FM_BILL_ID
     where IsNull(FM_BILLDET.PATIENTS_ID, 0) <> IsNull(inserted.PATIENTS_ID, 0)
  /* —обытие талона: событие его записи, без записи - событие записи направлени€ */
  if update(MOTCONSU_ID) or update(MOTCONSU_DIR_ID)
    update FM_BILL set MOTCONSU_EV_ID = MOTCONSU.MOTCONSU_EV_ID
      from inserted
      inner join FM_BILL on FM_BILL.FM_BILL_ID = inserted.FM_BILL_ID
      inner join MOTCONSU on MOTCONSU.MOTCONSU_ID = IsNull(FM_BILL.MOTCONSU_ID, FM_BILL.MOTCONSU_DIR_ID)
     where IsNull(FM_BILL.MOTCONSU_EV_ID, 0) <> IsNull(MOTCONSU.MOTCONSU_EV_ID, 0)
  /* ¬рач и отделение записи; выполнение строк, не измененных вручную */
  if update(MOTCONSU_ID)
  begin
    update FM_BILL set MEDECINS1_ID = MOTCONSU.MEDECINS_ID, FM_DEP_ID = MOTCONSU.FM_DEP_ID
      from inserted
      inner join FM_BILL on FM_BILL.FM_BILL_ID = inserted.FM_BILL_ID
      inner join MOTCONSU on MOTCONSU.MOTCONSU_ID = FM_BILL.MOTCONSU_ID
    update FM_BILLDET set DONE = case when FM_BILL.MOTCONSU_ID is null then 0 else 1 end
      from inserted
      inner join FM_BILL on FM_BILL.FM_BILL_ID = inserted.FM_BILL_ID
      inner join FM_BILLDET on FM_BILLDET.FM_BILL_ID = FM_BILL.FM_BILL_ID
     where IsNull(FM_BILLDET.FORCE_DONE, 0) = 0
  end
end
