
if @numrows > 0
begin
  /* —татус направлени€ по количеству выполненных сеансов */
  if update(QUANTITY_DONE) or update(QUANTITY)
    update PATDIREC set DIR_STATE = case when IsNull(inserted.QUANTITY, 0) = IsNull(inserted.QUANTITY_DONE, 0)
                                          and IsNull(inserted.QUANTITY_DONE, 0) > 0 then 2 else 1 end
      from PATDIREC
      inner join inserted on inserted.PATDIREC_ID = PATDIREC.PATDIREC_ID
     where inserted.DIR_STATE in (1, 2)
  /* —осто€ние меропри€тий плана лечени€ по статусу направлени€ */
  if update(DIR_STATE)
  begin
    update CP_ITEM set ITEM_STATE = case PATDIREC.DIR_STATE when 2 then 'E' when 3 then 'C' else 'A' end
      from inserted
      inner join PATDIREC on PATDIREC.PATDIREC_ID = inserted.PATDIREC_ID
      inner join CP_ITEM on CP_ITEM.CP_ITEM_ID = PATDIREC.CP_ITEM_ID
    update CP_ITEM set ITEM_STATE = case PATDIREC.DIR_STATE when 2 then 'E' when 3 then 'P' else 'A' end
      from inserted
      inner join PATDIREC on PATDIREC.PATDIREC_ID = inserted.PATDIREC_ID
      inner join CP_ITEM_PATDIREC_DUPLICATES D on D.PATDIREC_ID = PATDIREC.PATDIREC_ID
      inner join CP_ITEM on CP_ITEM.CP_ITEM_ID = D.CP_ITEM_ID
    delete CP_ITEM_PATDIREC_DUPLICATES
      from inserted
      inner join PATDIREC on PATDIREC.PATDIREC_ID = inserted.PATDIREC_ID
      inner join CP_ITEM_PATDIREC_DUPLICATES on CP_ITEM_PATDIREC_DUPLICATES.PATDIREC_ID = PATDIREC.PATDIREC_ID
     where PATDIREC.DIR_STATE = 3
  end
end
/* ========= End of custom trigger section ========= */
