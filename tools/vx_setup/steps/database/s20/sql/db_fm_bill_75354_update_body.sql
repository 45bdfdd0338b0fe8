if update(MEDECINS1_ID) or update(BILL_DATE)
begin
  declare cBillCompositions cursor local forward_only for
    select FM_BILLDET.FM_BILLDET_ID, FM_BILLDET.FM_SERV_ID, FM_BILLDET.DM_SERVPRICE_ID, DM_SERVPRICE.IS_FACT,
           inserted.BILL_DATE, inserted.MEDECINS1_ID
      from inserted
      inner join deleted on deleted.FM_BILL_ID = inserted.FM_BILL_ID
      inner join FM_BILLDET on FM_BILLDET.FM_BILL_ID = inserted.FM_BILL_ID
      left outer join DM_SERVPRICE on DM_SERVPRICE.DM_SERVPRICE_ID = FM_BILLDET.DM_SERVPRICE_ID
     where IsNull(inserted.MEDECINS1_ID, 0) <> IsNull(deleted.MEDECINS1_ID, 0)
        or IsNull(inserted.BILL_DATE, 0) <> IsNull(deleted.BILL_DATE, 0)
  open cBillCompositions
  fetch next from cBillCompositions into @BillDetId, @ServId, @SelPrId, @IsFact, @BillDate, @MedecId
  while @@FETCH_STATUS = 0
  begin
    if IsNull(@IsFact, '') <> 'F'
    begin
      set @ServPrId = null
      exec GetComposition @ServId, @BillDate, @MedecId, @ServPrId output
      if IsNull(@ServPrId, 0) <> IsNull(@SelPrId, 0)
        update FM_BILLDET set DM_SERVPRICE_ID = @ServPrId where FM_BILLDET_ID = @BillDetId
    end
    fetch next from cBillCompositions into @BillDetId, @ServId, @SelPrId, @IsFact, @BillDate, @MedecId
  end
  close cBillCompositions
  deallocate cBillCompositions
end

if update(PATIENTS_ID)
  update FM_BILLDET set PATIENTS_ID = inserted.PATIENTS_ID
    from inserted
    inner join FM_BILLDET on FM_BILLDET.FM_BILL_ID = inserted.FM_BILL_ID

if update(MOTCONSU_ID) or update(MOTCONSU_DIR_ID)
begin
  /* ѕрописываем событие по записи, к которой прив€зан талон */
  update FM_BILL set MOTCONSU_EV_ID = MOTCONSU.MOTCONSU_EV_ID
    from inserted
    inner join FM_BILL on FM_BILL.FM_BILL_ID = inserted.FM_BILL_ID
    inner join MOTCONSU on MOTCONSU.MOTCONSU_ID = FM_BILL.MOTCONSU_ID
   where IsNull(FM_BILL.MOTCONSU_EV_ID, 0) <> IsNull(MOTCONSU.MOTCONSU_EV_ID, 0)
  /* ƒл€ предоплатных талонов берем событие по направлению   */
  update FM_BILL set MOTCONSU_EV_ID = MOTCONSU.MOTCONSU_EV_ID
    from inserted
    inner join FM_BILL on FM_BILL.FM_BILL_ID = inserted.FM_BILL_ID
    inner join MOTCONSU on MOTCONSU.MOTCONSU_ID = FM_BILL.MOTCONSU_DIR_ID
   where FM_BILL.MOTCONSU_ID is null
     and IsNull(FM_BILL.MOTCONSU_EV_ID, 0) <> IsNull(MOTCONSU.MOTCONSU_EV_ID, 0)
end

if update(MOTCONSU_ID)
begin
  /* ¬рач и отделени€ талона - из его записи */
  update FM_BILL set MEDECINS1_ID = MOTCONSU.MEDECINS_ID, FM_DEP_ID = MOTCONSU.FM_DEP_ID,
                     MEDDEP_ID = MOTCONSU.MEDDEP_ID
    from inserted
    inner join FM_BILL on FM_BILL.FM_BILL_ID = inserted.FM_BILL_ID
    inner join MOTCONSU on MOTCONSU.MOTCONSU_ID = FM_BILL.MOTCONSU_ID
   where IsNull(FM_BILL.MEDECINS1_ID, 0) <> IsNull(MOTCONSU.MEDECINS_ID, 0)
      or IsNull(FM_BILL.FM_DEP_ID, 0) <> IsNull(MOTCONSU.FM_DEP_ID, 0)
      or IsNull(FM_BILL.MEDDEP_ID, 0) <> IsNull(MOTCONSU.MEDDEP_ID, 0)
  update FM_BILLDET set DONE = case when FM_BILL.MOTCONSU_ID is null then 0 else 1 end
    from inserted
    inner join FM_BILL on FM_BILL.FM_BILL_ID = inserted.FM_BILL_ID
    inner join FM_BILLDET on FM_BILLDET.FM_BILL_ID = FM_BILL.FM_BILL_ID
   where IsNull(FM_BILLDET.FORCE_DONE, 0) = 0
end

