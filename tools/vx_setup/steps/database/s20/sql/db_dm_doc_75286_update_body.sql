/* a accepted document keeps its heading */
if (update(DOC_NUM) or update(CREATION_DATE) or update(FM_DEVISE_ID) or update(DM_WAREHOUSES_ID) or
    update(INVOICE_NUM) or update(DISCHARGE_DATE) or update(MEDECINS_CR_ID) or
    update(MEDECINS_ID) or update(EXTRA_CHARGE) or update(DM_DOC_TYPE_ID) or update(FM_ORG_ID) or
    update(DM_SOURCE_WH_ID) or update(DM_GROUPS_ID) or update(COURSE) or update(PATIENTS_ID) or
    update(MEDECINS_REC_ID) or update(MEDECINS_PERM_ID) or update(FM_CONSIGNEEORG_ID) or
    update(FM_CONTR_ID) or update(FACT_INVOICE) or update(FACT_DATE) or update(CODE_AN) or
    update(FM_SOURCE_FIN_ID))
  and exists (select * from deleted d where IsNull(d.ACCEPTED, 0) = 1)
begin
  select @ERRNO = 50002, @ERRMSG = 'Attemp to modify of accepted document.'
  goto error
end
/* a verified document keeps its heading */
if (update(DOC_NUM) or update(CREATION_DATE) or update(FM_DEVISE_ID) or update(DM_WAREHOUSES_ID) or
    update(INVOICE_NUM) or update(DISCHARGE_DATE) or update(MEDECINS_CR_ID) or
    update(MEDECINS_ID) or update(EXTRA_CHARGE) or update(DM_DOC_TYPE_ID) or update(FM_ORG_ID) or
    update(DM_SOURCE_WH_ID) or update(DM_GROUPS_ID) or update(COURSE) or update(PATIENTS_ID) or
    update(MEDECINS_REC_ID) or update(MEDECINS_PERM_ID) or update(FM_CONSIGNEEORG_ID) or
    update(FM_CONTR_ID) or update(FACT_INVOICE) or update(FACT_DATE) or update(CODE_AN) or
    update(FM_SOURCE_FIN_ID))
  and exists (select * from deleted d where IsNull(d.VERIFIED, 0) = 1)
begin
  select @ERRNO = 50002, @ERRMSG = 'Attemp to modify of verified document.'
  goto error
end
/* the demands served by the document follow its state */
if update(ACCEPTED)
begin
  declare DocCursor cursor local fast_forward for
    select DM_DOC_ID, DM_DOC_TYPE_ID from inserted
  open DocCursor
  fetch next from DocCursor into @DocId, @DocTypeId
  while @@fetch_status = 0
  begin
    if @DocTypeId in (4, 1)
      exec SetDemandStatus @DocId
    fetch next from DocCursor into @DocId, @DocTypeId
  end
  close DocCursor
  deallocate DocCursor
end
/* the reserve of an expense document: its lines, summed per stock row, are
   held while the document is verified and not accepted */
if update(ACCEPTED) or update(VERIFIED)
begin
  update w set UNCONFIRMED_EXPENSE = IsNull(w.UNCONFIRMED_EXPENSE, 0) - IsNull(r.QNT, 0)
    from DM_WAREHOUSE w
    inner join (select d.DM_WAREHOUSES_ID, t.DM_LOTS_ID, sum(t.QUANTITY * t.MEASURE_FACTOR) QNT
                  from deleted d
                  inner join inserted i on i.DM_DOC_ID = d.DM_DOC_ID
                  inner join DM_TRANSFERS t on t.DM_DOC_ID = d.DM_DOC_ID
                 where d.DM_DOC_TYPE_ID in (2, 13, 7, 6, 10, 11, 4)
                   and (IsNull(d.VERIFIED, 0) = 1 and IsNull(d.ACCEPTED, 0) = 0)
                   and not (IsNull(i.VERIFIED, 0) = 1 and IsNull(i.ACCEPTED, 0) = 0)
                 group by d.DM_WAREHOUSES_ID, t.DM_LOTS_ID) r
            on r.DM_WAREHOUSES_ID = w.DM_WAREHOUSES_ID
           and r.DM_LOTS_ID = w.DM_LOTS_ID
  update w set UNCONFIRMED_EXPENSE = IsNull(w.UNCONFIRMED_EXPENSE, 0) + IsNull(r.QNT, 0)
    from DM_WAREHOUSE w
    inner join (select d.DM_WAREHOUSES_ID, t.DM_LOTS_ID, sum(t.QUANTITY * t.MEASURE_FACTOR) QNT
                  from deleted d
                  inner join inserted i on i.DM_DOC_ID = d.DM_DOC_ID
                  inner join DM_TRANSFERS t on t.DM_DOC_ID = d.DM_DOC_ID
                 where d.DM_DOC_TYPE_ID in (2, 13, 7, 6, 10, 11, 4)
                   and not (IsNull(d.VERIFIED, 0) = 1 and IsNull(d.ACCEPTED, 0) = 0)
                   and (IsNull(i.VERIFIED, 0) = 1 and IsNull(i.ACCEPTED, 0) = 0)
                 group by d.DM_WAREHOUSES_ID, t.DM_LOTS_ID) r
            on r.DM_WAREHOUSES_ID = w.DM_WAREHOUSES_ID
           and r.DM_LOTS_ID = w.DM_LOTS_ID
end
