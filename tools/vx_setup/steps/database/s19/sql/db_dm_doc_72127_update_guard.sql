if (update(DOC_NUM) or update(CREATION_DATE) or update(FM_DEVISE_ID) or update(DM_WAREHOUSES_ID) or
    update(INVOICE_NUM) or update(DISCHARGE_DATE) or update(MEDECINS_CR_ID) or
    update(MEDECINS_ID) or update(EXTRA_CHARGE) or update(DM_DOC_TYPE_ID) or update(FM_ORG_ID) or
    update(DM_SOURCE_WH_ID) or update(DM_GROUPS_ID) or update(COURSE) or update(PATIENTS_ID) or
    update(MEDECINS_REC_ID) or update(MEDECINS_PERM_ID) or update(FM_CONSIGNEEORG_ID) or
    update(FM_CONTR_ID) or update(FACT_INVOICE) or update(FACT_DATE) or update(CODE_AN) or
    update(FM_SOURCE_FIN_ID))
  and exists (select * from deleted where IsNull(ACCEPTED, 0) = 1)
begin
  select @ERRNO = 50002, @ERRMSG = 'Attemp to modify of accepted document.'
  goto error
end
