update FM_SERV set
  SERV_EXT_TYPE = case when SERV_TYPE = 'C' then 'C' else 'S' end,
  SERV_TYPE = case when SERV_TYPE = 'C' then 'S' else SERV_TYPE end,
  PRICE_TYPE = 'S',
  INVOICE_TYPE = 'S'
where FM_SERV_ID BETWEEN :FIRST_VALUE AND :LAST_VALUE
