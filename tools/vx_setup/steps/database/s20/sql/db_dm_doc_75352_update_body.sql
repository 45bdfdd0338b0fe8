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
/* a verified document keeps its heading; its dates only when it is a
   write-off of production (type 13) */
if (update(DOC_NUM) or update(FM_DEVISE_ID) or update(DM_WAREHOUSES_ID) or
    update(INVOICE_NUM) or update(MEDECINS_CR_ID) or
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
if (update(CREATION_DATE) or update(DISCHARGE_DATE))
  and exists (select * from deleted d
               inner join inserted i on i.DM_DOC_ID = d.DM_DOC_ID
               where IsNull(d.VERIFIED, 0) = 1 and IsNull(i.DM_DOC_TYPE_ID, 0) <> 13)
begin
  select @ERRNO = 50002, @ERRMSG = 'Attemp to modify of verified document.'
  goto error
end
/* a demand line served by a receipt or a move that is taken back (no longer
   accepted or verified) is open again for the user, unless another accepted
   or verified receipt or move serves it */
if update(ACCEPTED) or update(VERIFIED)
  update g set DEM_GOOD_USER_STATE = 0
    from DM_DEM_GOODS g
   where g.DM_DEM_GOODS_ID in (select t.DM_DEM_GOODS_ID
                                 from deleted d
                                 inner join inserted i on i.DM_DOC_ID = d.DM_DOC_ID
                                 inner join DM_TRANSFERS t on t.DM_DOC_ID = d.DM_DOC_ID
                                where d.DM_DOC_TYPE_ID in (1, 4)
                                  and (IsNull(d.ACCEPTED, 0) = 1 or IsNull(d.VERIFIED, 0) = 1)
                                  and IsNull(i.ACCEPTED, 0) = 0 and IsNull(i.VERIFIED, 0) = 0
                                  and t.DM_DEM_GOODS_ID > 0)
     and not exists (select * from DM_TRANSFERS t2
                      inner join DM_DOC d2 on d2.DM_DOC_ID = t2.DM_DOC_ID
                      where t2.DM_DEM_GOODS_ID = g.DM_DEM_GOODS_ID
                        and d2.DM_DOC_TYPE_ID in (1, 4)
                        and (IsNull(d2.ACCEPTED, 0) = 1 or IsNull(d2.VERIFIED, 0) = 1))
/* the demands served by the document follow its state */
if update(ACCEPTED) or update(VERIFIED)
begin
  declare DocCursor cursor local fast_forward for
    select DM_DOC_ID, DM_DOC_TYPE_ID from inserted
  open DocCursor
  fetch next from DocCursor into @DocId, @DocTypeId
  while @@fetch_status = 0
  begin
    if @DocTypeId in (4, 1, 12)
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
/* the stock rows' totals of accepted receipts and of the rounding differences
   of accepted expenses, added on acceptance and taken off when it is taken back */
if update(ACCEPTED)
begin
  /* a receipt at its warehouse */
  update w set
      INCOME_CNT = IsNull(w.INCOME_CNT, 0) + IsNull(r.INCOME_CNT, 0),
      INCOME_SUM = IsNull(w.INCOME_SUM, 0) + IsNull(r.INCOME_SUM, 0),
      INCOME_NDS = IsNull(w.INCOME_NDS, 0) + IsNull(r.INCOME_NDS, 0)
    from DM_WAREHOUSE w
    inner join (select i.DM_WAREHOUSES_ID WH_ID, t.DM_LOTS_ID,
                       sum(case when IsNull(i.ACCEPTED, 0) = 1 then 1 else -1 end * t.QUANTITY * t.MEASURE_FACTOR) INCOME_CNT,
                       sum(case when IsNull(i.ACCEPTED, 0) = 1 then 1 else -1 end * t.TRANSFERS_SUM) INCOME_SUM,
                       sum(case when IsNull(i.ACCEPTED, 0) = 1 then 1 else -1 end * t.TRANSFERS_NDS) INCOME_NDS
                  from inserted i
                  inner join deleted d on d.DM_DOC_ID = i.DM_DOC_ID
                  inner join DM_TRANSFERS t on t.DM_DOC_ID = i.DM_DOC_ID
                 where i.DM_DOC_TYPE_ID in (1, 12)
                   and IsNull(i.ACCEPTED, 0) <> IsNull(d.ACCEPTED, 0)
                 group by i.DM_WAREHOUSES_ID, t.DM_LOTS_ID) r
            on r.WH_ID = w.DM_WAREHOUSES_ID
           and r.DM_LOTS_ID = w.DM_LOTS_ID
  /* a move at its receiving warehouse */
  update w set
      INCOME_CNT = IsNull(w.INCOME_CNT, 0) + IsNull(r.INCOME_CNT, 0),
      INCOME_SUM = IsNull(w.INCOME_SUM, 0) + IsNull(r.INCOME_SUM, 0),
      INCOME_NDS = IsNull(w.INCOME_NDS, 0) + IsNull(r.INCOME_NDS, 0)
    from DM_WAREHOUSE w
    inner join (select i.DM_SOURCE_WH_ID WH_ID, t.DM_LOTS_ID,
                       sum(case when IsNull(i.ACCEPTED, 0) = 1 then 1 else -1 end * t.QUANTITY * t.MEASURE_FACTOR) INCOME_CNT,
                       sum(case when IsNull(i.ACCEPTED, 0) = 1 then 1 else -1 end * t.TRANSFERS_SUM) INCOME_SUM,
                       sum(case when IsNull(i.ACCEPTED, 0) = 1 then 1 else -1 end * t.TRANSFERS_NDS) INCOME_NDS
                  from inserted i
                  inner join deleted d on d.DM_DOC_ID = i.DM_DOC_ID
                  inner join DM_TRANSFERS t on t.DM_DOC_ID = i.DM_DOC_ID
                 where i.DM_DOC_TYPE_ID in (4)
                   and IsNull(i.ACCEPTED, 0) <> IsNull(d.ACCEPTED, 0)
                 group by i.DM_SOURCE_WH_ID, t.DM_LOTS_ID) r
            on r.WH_ID = w.DM_WAREHOUSES_ID
           and r.DM_LOTS_ID = w.DM_LOTS_ID
  /* the rounding differences at the document's warehouse */
  update w set
      ROUND_DIFF_SUM = IsNull(w.ROUND_DIFF_SUM, 0) + IsNull(r.ROUND_DIFF_SUM, 0),
      ROUND_DIFF_NDS = IsNull(w.ROUND_DIFF_NDS, 0) + IsNull(r.ROUND_DIFF_NDS, 0)
    from DM_WAREHOUSE w
    inner join (select i.DM_WAREHOUSES_ID WH_ID, t.DM_LOTS_ID,
                       sum(case when IsNull(i.ACCEPTED, 0) = 1 then 1 else -1 end * (t.TRANSFERS_R_SUM - t.TRANSFERS_SUM)) ROUND_DIFF_SUM,
                       sum(case when IsNull(i.ACCEPTED, 0) = 1 then 1 else -1 end * (t.TRANSFERS_R_NDS - t.TRANSFERS_NDS)) ROUND_DIFF_NDS
                  from inserted i
                  inner join deleted d on d.DM_DOC_ID = i.DM_DOC_ID
                  inner join DM_TRANSFERS t on t.DM_DOC_ID = i.DM_DOC_ID
                 where i.DM_DOC_TYPE_ID in (2, 4, 6, 7, 8, 10, 11, 13)
                   and IsNull(i.ACCEPTED, 0) <> IsNull(d.ACCEPTED, 0)
                 group by i.DM_WAREHOUSES_ID, t.DM_LOTS_ID) r
            on r.WH_ID = w.DM_WAREHOUSES_ID
           and r.DM_LOTS_ID = w.DM_LOTS_ID
end
