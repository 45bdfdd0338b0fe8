if update(MEDECINS1_ID) or update(BILL_DATE)
begin
  /* ÷ены услуг талона по новому врачу и дате, кроме фиксированных */
  declare Servs cursor local forward_only for
    select FM_BILLDET.FM_SERV_ID, FM_BILLDET.DM_SERVPRICE_ID, FM_BILLDET.FM_BILLDET_ID, DM_SERVPRICE.IS_FACT,
           inserted.BILL_DATE, inserted.MEDECINS1_ID
      from inserted
      inner join deleted on deleted.FM_BILL_ID = inserted.FM_BILL_ID
      inner join FM_BILLDET on FM_BILLDET.FM_BILL_ID = inserted.FM_BILL_ID
      left outer join DM_SERVPRICE on DM_SERVPRICE.DM_SERVPRICE_ID = FM_BILLDET.DM_SERVPRICE_ID
     where IsNull(inserted.MEDECINS1_ID, 0) <> IsNull(deleted.MEDECINS1_ID, 0)
        or IsNull(inserted.BILL_DATE, 0) <> IsNull(deleted.BILL_DATE, 0)
  open Servs
  fetch next from Servs into @SERVID, @SELPRID, @BILLDETID, @ISFACT, @BILLDATE, @MEDECID
  while @@FETCH_STATUS = 0
  begin
    if IsNull(@ISFACT, '') <> 'F'
    begin
      set @SERVPRID = null
      exec GetComposition @SERVID, @BILLDATE, @MEDECID, @SERVPRID OUTPUT
      if IsNull(@SERVPRID, 0) <> IsNull(@SELPRID, 0)
        update FM_BILLDET set DM_SERVPRICE_ID = @SERVPRID where FM_BILLDET_ID = @BILLDETID
    end
    fetch next from Servs into @SERVID, @SELPRID, @BILLDETID, @ISFACT, @BILLDATE, @MEDECID
  end
  close Servs
  deallocate Servs
end

if update(PATIENTS_ID)
  update FM_BILLDET set PATIENTS_ID = inserted.PATIENTS_ID
    from inserted
    inner join FM_BILLDET on FM_BILLDET.FM_BILL_ID = inserted.FM_BILL_ID

if update(MOTCONSU_ID) or update(MOTCONSU_DIR_ID)
begin
  /* —обытие талона - по записи, к которой он прив€зан */
  update FM_BILL set MOTCONSU_EV_ID = MOTCONSU.MOTCONSU_EV_ID
    from inserted
    inner join FM_BILL on FM_BILL.FM_BILL_ID = inserted.FM_BILL_ID
    inner join MOTCONSU on MOTCONSU.MOTCONSU_ID = FM_BILL.MOTCONSU_ID
   where IsNull(FM_BILL.MOTCONSU_EV_ID, 0) <> IsNull(MOTCONSU.MOTCONSU_EV_ID, 0)
  /* ƒл€ предоплатных талонов - по записи направлени€ */
  update FM_BILL set MOTCONSU_EV_ID = MOTCONSU.MOTCONSU_EV_ID
    from inserted
    inner join FM_BILL on FM_BILL.FM_BILL_ID = inserted.FM_BILL_ID
    inner join MOTCONSU on MOTCONSU.MOTCONSU_ID = FM_BILL.MOTCONSU_DIR_ID
   where FM_BILL.MOTCONSU_ID is null
     and IsNull(FM_BILL.MOTCONSU_EV_ID, 0) <> IsNull(MOTCONSU.MOTCONSU_EV_ID, 0)
end

if update(MOTCONSU_ID)
begin
  /* “алон, впервые прив€занный к записи без врача, получает врача и отделени€ записи */
  update FM_BILL set MEDECINS1_ID = MOTCONSU.MEDECINS_ID, FM_DEP_ID = MOTCONSU.FM_DEP_ID,
                     MEDDEP_ID = MOTCONSU.MEDDEP_ID
    from inserted
    inner join deleted on deleted.FM_BILL_ID = inserted.FM_BILL_ID
    inner join FM_BILL on FM_BILL.FM_BILL_ID = inserted.FM_BILL_ID
    inner join MOTCONSU on MOTCONSU.MOTCONSU_ID = inserted.MOTCONSU_ID
   where deleted.MOTCONSU_ID is null
     and inserted.MEDECINS1_ID is null
  /* “алон направлени€ другого врача, отв€занный от записи, тер€ет врача и отделени€ */
  update FM_BILL set MEDECINS1_ID = null, FM_DEP_ID = null, MEDDEP_ID = null
    from inserted i
    inner join deleted on deleted.FM_BILL_ID = i.FM_BILL_ID
    inner join FM_BILL on FM_BILL.FM_BILL_ID = i.FM_BILL_ID
    inner join MOTCONSU on MOTCONSU.MOTCONSU_ID = deleted.MOTCONSU_ID
    inner join DIR_ANSW D on D.FM_BILL_ID = i.FM_BILL_ID
    inner join PATDIREC P on P.PATDIREC_ID = D.PATDIREC_ID
   where i.MOTCONSU_ID is null
     and isnull(i.MEDECINS1_ID, -1) <> isnull(P.MEDECINS_ID, -2)
  /* ”слуги талона выполнены, пока он прив€зан к записи */
  update FM_BILLDET set DONE = case when FM_BILL.MOTCONSU_ID is null then 0 else 1 end
    from inserted
    inner join FM_BILL on FM_BILL.FM_BILL_ID = inserted.FM_BILL_ID
    inner join FM_BILLDET on FM_BILLDET.FM_BILL_ID = FM_BILL.FM_BILL_ID
   where IsNull(FM_BILLDET.FORCE_DONE, 0) = 0
end
